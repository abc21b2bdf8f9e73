#!/usr/bin/env bash
# Builds the Debian package (a Release build without the tests, in build-deb/) and checks it with
# lintian. With --install it then installs the package with apt-get, checks what a user meets (the
# programs, man korvanis, the menu entry opening the application with its pictures, on a private
# Xvfb), removes the package and checks that nothing of it is left. Installing needs root or sudo.
# Usage: scripts/deb.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=$ROOT/build-deb

KORVANIS_SETUP=test scripts/setup.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKORVANIS_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr
rm -f "$BUILD_DIR"/korvanis_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
DEB=$(ls "$BUILD_DIR"/korvanis_*.deb)
echo "deb: $DEB"
dpkg-deb --field "$DEB" Depends
# lintian warns when run as root, which changes nothing in its checks.
lintian --fail-on error --display-info "$DEB" 2> >(grep -v 'running with root privileges' >&2)
echo "deb: lintian reports no errors"

[ "${1:-}" == --install ] || exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if dpkg-query -W -f='${Status}' korvanis 2>/dev/null | grep -q "install ok installed"; then
  echo "deb: korvanis is installed already; remove it first (apt-get remove korvanis)" >&2
  exit 1
fi
export E2E_ARTEFACTS=$BUILD_DIR/deb-artefacts
source "$ROOT/tests/e2e/common/x11.sh"
source "$ROOT/tests/e2e/common/front_end.sh"
e2e_begin
# Whatever happens from here on, the package does not stay on the machine.
remove_package() {
  dpkg-query -W -f='${Status}' korvanis 2>/dev/null | grep -q "install ok installed" || return 0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq korvanis >/dev/null
}
trap 'rc=$?; remove_package; (exit $rc); e2e_cleanup' EXIT

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$DEB" >"$E2E_ARTEFACTS/apt-install.log"
files=$(dpkg -L korvanis)
man -w korvanis >/dev/null || e2e_fail "man korvanis finds no page"
man korvanis 2>/dev/null | grep -qE '^ +korvanis - ' || e2e_fail "man korvanis shows no NAME line for korvanis"
man -w korvanis-gui >/dev/null || e2e_fail "man korvanis-gui finds no page"
[ "$(command -v korvanis)" == /usr/bin/korvanis ] || e2e_fail "korvanis is not on the PATH"
korvanis -b3 -g0.01 -m1 | grep -qE '^AVERAGE: +[0-9]+\.[0-9]+ Mb/s$' || e2e_fail "the installed korvanis does not run"
desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$files") || e2e_fail "no menu entry installed"
e2e_log "ok: installed; korvanis and its manual page"

# As the menu opens it: the entry's command, from a home folder of its own.
home=$E2E_TMP/home
mkdir "$home"
cd "$home"
read -r -a command <<<"$(sed -n 's/^Exec=//p' "$desktop")"
HOME=$home e2e_launch app "${command[@]}"
app_pid=$E2E_PID
main=$(e2e_wait_window "KorVanis Front-end")
e2e_check_about_window "$main"
e2e_click "$main" "${QUIT_AT[@]}"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
cd "$ROOT"

remove_package
left=
while read -r path; do
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then left+=" $path"; fi
done <<<"$files"
[ -z "$left" ] || e2e_fail "left after apt-get remove:$left"
[ ! -e /usr/lib/korvanis ] || e2e_fail "/usr/lib/korvanis is left after apt-get remove"
e2e_log "ok: removed without leftovers"
