#!/usr/bin/env bash
# Builds the Debian source and binary packages as docs/packaging.md says, from a clone of the
# commit checked out here (changes not committed are not in them) in build-deb/: the orig tarball
# by debian/rules get-orig-source, which must come out byte for byte the same when made again and
# hold exactly the files git tracks outside debian/; then dpkg-buildpackage, after installing the
# build dependencies with apt-get build-dep. It checks the three programs with hardening-check and
# the packages with lintian --pedantic: no tag may be left that debian/*.lintian-overrides does not
# give a reason for. With --install it then installs the three packages with apt-get and checks what
# a user and an administrator meet: the programs and their versions, man korvanis, the menu entry
# opening the application from a fresh home with its pictures, the collector run as its systemd unit
# runs it (its user, its state folder, its settings) receiving the application's report within the
# unit's system call filter, and the packages' autopkgtests (debian/tests) on this machine, the
# service's also in a container booting systemd where PID 1 here is not systemd; then it purges the
# three and checks that nothing of theirs is left.
# Installing needs root or sudo. Usage: scripts/deb.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build-deb
VERSION=$(cat VERSION)
PACKAGES=(korvanis korvanis-gui korvanis-collector)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -y -qq "$@"; }

# What a fresh Debian 12 needs to build the packages (build-essential and dpkg-dev with them), the
# checkers (hardening-check is in devscripts) and, to install, the autopkgtest runner; nothing else.
# Where PID 1 is not systemd, also what makes and boots a container with systemd for the service's test.
tools=(git lintian devscripts)
[ "${1:-}" != --install ] || tools+=(autopkgtest)
[ "${1:-}" != --install ] || [ -d /run/systemd/system ] || tools+=(debootstrap systemd-container)
missing=()
for tool in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ] || ! { command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null; }; then
  $SUDO apt-get update -qq
  apt_get build-dep ./
  [ ${#missing[@]} -eq 0 ] || apt_get install --no-install-recommends "${missing[@]}"
fi

debian_version=$(dpkg-parsechangelog -S Version)
[ "${debian_version%-*}" == "$VERSION" ] ||
  { echo "deb: debian/changelog is at $debian_version, VERSION at $VERSION" >&2; exit 1; }

rm -rf "$OUT"
mkdir -p "$OUT"
source_dir=$OUT/korvanis-$VERSION
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "deb: changes not committed are not in the packages; they are made from $(git rev-parse --short HEAD)" >&2
git clone --quiet --no-checkout "$ROOT" "$source_dir"
git -C "$source_dir" checkout --quiet --detach "$commit"
echo "deb: building in $source_dir"
(cd "$source_dir" && debian/rules get-orig-source && DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=8} dpkg-buildpackage -us -uc) \
  >"$OUT/build.log" 2>&1 || { tail -n 40 "$OUT/build.log" >&2; echo "deb: dpkg-buildpackage failed, see $OUT/build.log" >&2; exit 1; }

# The orig tarball again, elsewhere, later and beside the build's files and a collector's database
# left in the tree: the same bytes; and it holds the tracked files outside debian/, nothing else.
orig=$OUT/korvanis_$VERSION.orig.tar.gz
mkdir "$OUT/orig-again"
sleep 1
(cd "$source_dir" && : >results.sqlite && debian/rules get-orig-source ORIG_DIR="$OUT/orig-again") >>"$OUT/build.log" 2>&1
cmp "$orig" "$OUT/orig-again/$(basename "$orig")" || { echo "deb: the orig tarball differs when made again" >&2; exit 1; }
rm -r "$OUT/orig-again"
diff <(tar -tzf "$orig" | sed -n "s|^korvanis-$VERSION/||p" | grep -v '/$' | grep -v '^$') \
  <(git ls-tree -r --name-only "$commit" | grep -v '^debian/') ||
  { echo "deb: the orig tarball does not hold exactly the tracked files outside debian/" >&2; exit 1; }
echo "deb: $(basename "$orig"): the tracked tree less debian/ at $(git rev-parse --short "$commit"), the same when made again"

changes=$OUT/korvanis_${debian_version}_$(dpkg --print-architecture).changes
for package in "${PACKAGES[@]}"; do
  deb=$(ls "$OUT/${package}_${debian_version}"_*.deb)
  echo "deb: $(basename "$deb"): Depends: $(dpkg-deb --field "$deb" Depends)"
  recommends=$(dpkg-deb --field "$deb" Recommends)
  [ -z "$recommends" ] || echo "deb: $(basename "$deb"): Recommends: $recommends"
done
# Every protection the build flags give, in each of the three programs. hardening-check sees stack
# clash protection only in the probing loop of a frame of variable size, which none of them has:
# the page-by-page probes of a large frame show it instead. It sees control-flow protection only in
# the IBT and SHSTK property, which the linker leaves out of every program when the C library's
# start files lack it, as Debian 12's do: then every compile line naming -fcf-protection shows it.
programs=$OUT/programs
for package in "${PACKAGES[@]}"; do dpkg-deb -x "$(ls "$OUT/${package}_${debian_version}"_*.deb)" "$programs"; done
: >"$OUT/hardening.log"
for program in usr/bin/korvanis usr/lib/korvanis/korvanis-gui usr/bin/korvanis-collector; do
  file=$programs/$program
  hardening-check --nocfprotection "$file" >>"$OUT/hardening.log" ||
    { cat "$OUT/hardening.log" >&2; echo "deb: hardening-check finds protections missing in /$program" >&2; exit 1; }
  report=$(hardening-check "$file" || true)
  if ! grep -q 'Stack clash protection: yes' <<<"$report" && [ "$(dpkg --print-architecture)" == amd64 ]; then
    objdump -d "$file" | grep -A1 -E 'sub +\$0x1000,%rsp' | grep -qE 'orq +\$0x0,\(%rsp\)' ||
      { echo "deb: /$program has no stack clash probes" >&2; exit 1; }
    echo "/$program: stack clash probes found by objdump" >>"$OUT/hardening.log"
  fi
  if ! grep -q 'Control flow integrity: yes' <<<"$report" && [ "$(dpkg --print-architecture)" == amd64 ]; then
    ! readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q IBT ||
      { echo "deb: /$program has no IBT and SHSTK property, though the C library's start files have it" >&2; exit 1; }
    ! grep -E ' && /usr/bin/c\+\+ ' "$OUT/build.log" | grep -qv -- -fcf-protection ||
      { echo "deb: a compile line without -fcf-protection" >&2; exit 1; }
    echo "/$program: every compile line with -fcf-protection; the C library's start files carry no IBT and SHSTK property" >>"$OUT/hardening.log"
  fi
done
rm -r "$programs"
echo "deb: hardening-check: the three programs have every protection, see $OUT/hardening.log"
# lintian says when it runs as root, which changes nothing in its checks.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" \
  2> >(grep -v 'running with root privileges' >&2) | tee "$OUT/lintian.log"
echo "deb: lintian --pedantic leaves no tag without an override"

[ "${1:-}" == --install ] || exit 0

for package in "${PACKAGES[@]}"; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
    echo "deb: $package is on the machine already; purge it first (apt-get purge $package)" >&2
    exit 1
  fi
done
export E2E_ARTEFACTS=$OUT/artefacts
source "$ROOT/tests/e2e/common/x11.sh"
source "$ROOT/tests/e2e/common/front_end.sh"
e2e_begin
unit=/lib/systemd/system/korvanis-collector.service
state=/var/lib/korvanis-collector
private=/var/lib/private
private_was_there=$([ -d $private ] && echo yes || echo no)
e2e_log "$private on the machine before: $private_was_there"
# Whatever happens from here on, the packages do not stay on the machine.
purge_packages() {
  local installed=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$' && installed+=("$package")
  done
  [ ${#installed[@]} -eq 0 ] || apt_get purge "${installed[@]}" >>"$E2E_ARTEFACTS/apt.log"
  # systemd's folder for all dynamic users' state, made here by the collector's run.
  [ "$private_was_there" == yes ] || $SUDO rmdir $private 2>/dev/null || true
}
trap 'rc=$?; purge_packages; (exit $rc); e2e_cleanup' EXIT

debs=()
for package in "${PACKAGES[@]}"; do debs+=("$(ls "$OUT/${package}_${debian_version}"_*.deb)"); done
apt_get install "${debs[@]}" >"$E2E_ARTEFACTS/apt.log"
files=$(dpkg -L "${PACKAGES[@]}")
conffiles=$(dpkg-query -W -f='${Conffiles}\n' "${PACKAGES[@]}" | awk 'NF {print $1}')
for program in "${PACKAGES[@]}"; do
  [ "$(command -v "$program")" == "/usr/bin/$program" ] || e2e_fail "$program is not on the PATH"
  e2e_expect_eq "$program --version" "$program $VERSION" "$(cd / && HOME=/nonexistent "$program" --version)"
done
man -w korvanis >/dev/null || e2e_fail "man korvanis finds no page"
man korvanis 2>/dev/null | grep -qE '^ +korvanis - ' || e2e_fail "man korvanis shows no NAME line for korvanis"
man korvanis 2>/dev/null | tail -n 1 | grep -qF "korvanis $VERSION" || e2e_fail "man korvanis does not name $VERSION"
for page in korvanis-gui korvanis-collector; do man -w "$page" >/dev/null || e2e_fail "man $page finds no page"; done
korvanis -b3 -g0.01 -m1 | grep -qE '^AVERAGE: +[0-9]+\.[0-9]+ Mb/s$' || e2e_fail "the installed korvanis does not run"
desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$files") || e2e_fail "no menu entry installed"
e2e_log "ok: installed; the programs, their versions and manual pages"

# As the menu opens it: the entry's command, from a home folder of its own; the complete test's
# report is what the collector receives below.
home=$E2E_TMP/home
mkdir "$home"
cd "$home"
read -r -a command <<<"$(sed -n 's/^Exec=//p' "$desktop")"
HOME=$home e2e_launch app "${command[@]}"
app_pid=$E2E_PID
main=$(e2e_wait_window "KorVanis Front-end")
e2e_check_about_window "$main"
e2e_click "$main" "${COMPLETE_AT[@]}"
graph=$(e2e_wait_window "Graph compare" 240)
e2e_click "$graph" "${GRAPH_OK_AT[@]}"
e2e_wait_no_window "Graph compare"
e2e_click "$main" "${QUIT_AT[@]}"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
report=$home/.local/share/korvanis/result.txt
[ -f "$report" ] || e2e_fail "the complete test left no $report"
# As the report asks, the user describes the machine before sending it.
sed -i -e '1s/$/x86-64 processor/' -e '2s/$/3.0/' -e '3s/$/test board/' -e '4s/$/DDR4/' -e '5s/$/Debian 12/' "$report"
cd "$ROOT"

# The collector as its unit runs it, without systemd: the unit's command with the settings of
# /etc/default/korvanis-collector, a user of its own from the dynamic users' range, the state folder
# as systemd makes it for such a user, no new privileges, the unit's umask and a clean environment.
systemd-analyze verify "$unit" >"$E2E_ARTEFACTS/verify.log" 2>&1 ||
  e2e_fail "systemd-analyze verify: $(cat "$E2E_ARTEFACTS/verify.log")"
systemd-analyze security --offline=yes "$unit" >"$E2E_ARTEFACTS/security.log" 2>&1 || true
e2e_log "ok: systemd-analyze verify; security: $(grep -o 'Overall exposure level.*' "$E2E_ARTEFACTS/security.log")"
unit_value() { sed -n "s/^$1=//p" "$unit"; }
environment_file=$(unit_value EnvironmentFile)
e2e_expect_eq "the default address" "KORVANIS_COLLECTOR_LISTEN=127.0.0.1:8080" \
  "$(grep '^KORVANIS_COLLECTOR_LISTEN=' "$environment_file")"
e2e_expect_eq "the unit's state folder" korvanis-collector "$(unit_value StateDirectory)"
uid=61184
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
$SUDO install -d -m 0700 $private
$SUDO install -d -m 0755 -o "$uid" -g "$uid" "$private/korvanis-collector"
$SUDO ln -sfn private/korvanis-collector "$state"
settings=()
while IFS= read -r line; do settings+=("$line"); done < <(grep -E '^[A-Z_]+=' "$environment_file")
# Where another program holds 8080 already, a free port instead; the address stays the default's.
if (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
  e2e_log "port 8080 is taken on this machine; the collector gets a free port"
  settings+=("KORVANIS_COLLECTOR_LISTEN=127.0.0.1:0")
fi
# ExecStart's words as systemd reads them: ${NAME} is one argument, $NAME its value's words.
arguments=()
read -r -a words <<<"$(unit_value ExecStart)"
for word in "${words[@]}"; do
  if [[ "$word" =~ ^\$\{([A-Z_]+)\}$ ]]; then
    arguments+=("$(env -i "${settings[@]}" printenv "${BASH_REMATCH[1]}" || true)")
  elif [[ "$word" =~ ^\$([A-Z_]+)$ ]]; then
    read -r -a split <<<"$(env -i "${settings[@]}" printenv "${BASH_REMATCH[1]}" || true)"
    arguments+=("${split[@]}")
  else
    arguments+=("$word")
  fi
done
trace=$E2E_TMP/collector.trace
binding=$E2E_TMP/state-binding
mkdir "$binding"
# As systemd does for a dynamic user: /var/lib/private stays closed to it outside, and inside the
# service's own mount namespace only its folder is there.
(cd / && umask "$(unit_value UMask)" && exec $SUDO unshare --mount --propagation private -- sh -c '
  mount --bind /var/lib/private/korvanis-collector "$1" && mount -t tmpfs -o mode=0755 tmpfs /var/lib/private &&
  mkdir /var/lib/private/korvanis-collector && mount --bind "$1" /var/lib/private/korvanis-collector &&
  cd /var/lib/korvanis-collector && shift && exec "$@"' sh "$binding" \
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/ STATE_DIRECTORY=$state "${settings[@]}" strace -f -qq -o "$trace" \
  setpriv --reuid="$uid" --regid="$uid" --clear-groups --no-new-privs -- "${arguments[@]}") \
  >"$E2E_ARTEFACTS/collector.out" 2>"$E2E_ARTEFACTS/collector.err" &
tracer_pid=$!
E2E_PIDS+=("$tracer_pid")
e2e_wait_line "$E2E_ARTEFACTS/collector.out" '^korvanis-collector: listening on http://127\.0\.0\.1:[0-9]+/$' 30
collector_pid=$(ps -o pid= --ppid "$tracer_pid" | tr -d ' ')
E2E_PIDS=("$collector_pid" "${E2E_PIDS[@]}")
e2e_expect_eq "the collector's user" "$uid" "$(ps -o uid= -p "$collector_pid" | tr -d ' ')"
address=$(sed -n 's|^korvanis-collector: listening on \(http://.*/\)$|\1|p' "$E2E_ARTEFACTS/collector.out")
answer=$(curl -sS -H 'Content-Type: text/plain' --data-binary @"$report" -w '\n%{http_code}' "${address}api/reports")
e2e_expect_eq "the report sent" 201 "$(tail -n 1 <<<"$answer")"
id=$(head -n 1 <<<"$answer" | sed -n 's/.*"id": *\([0-9]*\).*/\1/p')
curl -sSf "${address}reports/$id" | grep -q '<html' || e2e_fail "the report's page is not served"
$SUDO kill -TERM "$collector_pid"
e2e_wait_exit "$tracer_pid" 30
e2e_expect_eq "the collector's exit status" 0 "$E2E_STATUS"
database=$(env -i "${settings[@]}" printenv KORVANIS_COLLECTOR_DB)
database=$private/korvanis-collector/${database#"sqlite:$state/"}
e2e_expect_eq "the database's owner and mode" "$uid 600" "$($SUDO stat -c '%u %a' "$database")"

# What the collector did, from its own start on: every system call one that the unit's filter lets
# through, every socket of a family it allows, every file written in the folders it may write.
cp "$trace" "$E2E_ARTEFACTS/collector.trace"
calls=$(sed -n '/execve("[^"]*korvanis-collector"/,$p' "$trace")
# The system calls of the groups named, nested groups included.
syscalls() {
  local group
  for group in "$@"; do
    systemd-analyze syscall-filter "$group" | sed -n 's/^ *\([a-z_0-9]*\)$/\1/p'
    # shellcheck disable=SC2046
    [ "${group:0:1}" != @ ] || syscalls $(systemd-analyze syscall-filter "$group" | sed -n '2,$s/^ *\(@[a-z-]*\)$/\1/p')
  done | sort -u
}
# shellcheck disable=SC2046
allowed=$(syscalls $(unit_value SystemCallFilter | grep -v '^~'))
# shellcheck disable=SC2046
denied=$(syscalls $(unit_value SystemCallFilter | sed -n 's/^~//p'))
used=$(sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' <<<"$calls" | sort -u)
outside=$(comm -23 <(echo "$used") <(echo "$allowed"); comm -12 <(echo "$used") <(echo "$denied"))
[ -z "$outside" ] || e2e_fail "system calls outside the unit's filter: $(echo $outside)"
for family in $(sed -n 's/^[0-9]* socket(\(AF_[A-Z0-9]*\).*/\1/p' <<<"$calls" | sort -u); do
  unit_value RestrictAddressFamilies | grep -qw "$family" || e2e_fail "a socket of family $family, which the unit does not allow"
done
written=$(grep -E 'open(at)?\(.*O_(WRONLY|RDWR|CREAT)' <<<"$calls" | sed -n 's/^[^"]*"\([^"]*\)".*/\1/p' | sort -u |
  grep -vE "^($state|$private/korvanis-collector|/tmp|/var/tmp|/dev)/" || true)
[ -z "$written" ] || e2e_fail "files written outside the unit's writable folders: $(echo $written)"
e2e_log "ok: the collector ran as its unit runs it and stored the report, with $(wc -w <<<"$used") system calls, all within the filter"

# The packages' own tests, on this machine as it is (docs/packaging.md): each passes, but the
# service's where PID 1 is not systemd, which is skipped.
status=0
$SUDO autopkgtest -B --ignore-restrictions=isolation-container -o "$E2E_ARTEFACTS/autopkgtest" \
  "$OUT/korvanis_${debian_version}.dsc" "${debs[@]}" -- null >"$E2E_ARTEFACTS/autopkgtest.log" 2>&1 || status=$?
summary=$E2E_ARTEFACTS/autopkgtest/summary
[ -f "$summary" ] || e2e_fail "autopkgtest (exit status $status) wrote no summary, see $E2E_ARTEFACTS/autopkgtest.log"
sed 's/^/deb: autopkgtest: /' "$summary" >&2
expected="collector PASS collector-service PASS gui PASS korvanis-suite PASS"
[ -d /run/systemd/system ] || expected=${expected/collector-service PASS/collector-service SKIP}
e2e_expect_eq "the autopkgtests" "$expected" "$(awk '{print $1, $2}' "$summary" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

# There, the service's test in a container that boots systemd: a Debian root of this release in
# build-testbed/ (made once by debootstrap, given what the package and the test need each time),
# booted from a fresh copy (-x) with no network but its own loopback, the packages read-only inside.
if [ ! -d /run/systemd/system ]; then
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  testbed=$ROOT/build-testbed/$release
  if [ ! -d "$testbed" ]; then
    e2e_log "making the testbed $testbed with debootstrap"
    $SUDO rm -rf "$testbed.new"
    $SUDO debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,autopkgtest,dpkg-dev \
      "$release" "$testbed.new" http://deb.debian.org/debian >"$E2E_ARTEFACTS/debootstrap.log" 2>&1 ||
      e2e_fail "debootstrap failed, see $E2E_ARTEFACTS/debootstrap.log"
    $SUDO mv "$testbed.new" "$testbed"
  fi
  collector_deb=$(ls "$OUT/korvanis-collector_${debian_version}"_*.deb)
  ours="^($(IFS='|'; echo "${PACKAGES[*]}"))( |$)"
  needs=$( { dpkg-deb -f "$collector_deb" Depends; echo ,
    sed -n '/^Tests: collector-service$/,/^$/s/^Depends: //p' "$source_dir/debian/tests/control"; } |
    tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' | grep -vE "$ours" | paste -sd, -)
  $SUDO systemd-nspawn -q -D "$testbed" --register=no --keep-unit \
    sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -qq --no-install-recommends "$1"' sh "$needs" \
    >"$E2E_ARTEFACTS/testbed-apt.log" 2>&1 || e2e_fail "the testbed did not take $needs, see $E2E_ARTEFACTS/testbed-apt.log"
  $SUDO systemd-nspawn -q -x -b -D "$testbed" --private-network --register=no --keep-unit -M korvanis-testbed \
    --bind-ro="$OUT:/packages" --console=passive >"$E2E_ARTEFACTS/testbed.log" 2>&1 &
  nspawn=$!
  E2E_PIDS+=("$nspawn")
  # The container's PID 1: the child of systemd-nspawn (itself a child of sudo, when run through it).
  testbed_init() {
    local pid=$nspawn
    [ "$(ps -o comm= -p "$pid")" == systemd-nspawn ] || pid=$(pgrep -P "$pid" -x systemd-nspawn) || return 1
    pgrep -P "$pid" | head -n 1 | grep .
  }
  e2e_wait_until "the testbed to start" 60 testbed_init >/dev/null
  in_testbed() { $SUDO nsenter -t "$(testbed_init)" -a -- "$@"; }
  e2e_wait_until "systemd in the testbed" 60 eval 'in_testbed systemctl is-system-running 2>/dev/null | grep -qxE "running|degraded"'
  in_testbed autopkgtest -B --ignore-restrictions=isolation-container --test-name=collector-service -o /root/autopkgtest \
    "/packages/korvanis_${debian_version}.dsc" "/packages/$(basename "$collector_deb")" -- null \
    >"$E2E_ARTEFACTS/testbed-autopkgtest.log" 2>&1 || true
  testbed_summary=$(in_testbed cat /root/autopkgtest/summary 2>/dev/null || true)
  in_testbed systemctl poweroff
  e2e_wait_exit "$nspawn" 60
  sed 's/^/deb: autopkgtest under systemd: /' <<<"$testbed_summary" >&2
  e2e_expect_eq "the service's test under systemd" "collector-service PASS" "$(awk '{print $1, $2}' <<<"$testbed_summary")"
fi

purge_packages
left=
while read -r path; do
  # Folders are shared (/lib is even a link to one); files and links to files are the packages' own.
  if { [ -L "$path" ] || [ -e "$path" ]; } && [ ! -d "$path" ]; then left+=" $path"; fi
done <<<"$files"$'\n'"$conffiles"
for path in /usr/lib/korvanis /usr/share/korvanis "$state" "$private/korvanis-collector" \
  /etc/systemd/system/multi-user.target.wants/korvanis-collector.service; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || left+=" $path"
done
left+=$(find /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
  -name 'korvanis-collector*' -printf ' %p' 2>/dev/null || true)
[ -z "$left" ] || e2e_fail "left after apt-get purge:$left"
[ -f "$report" ] || e2e_fail "the user's report went with the packages"
e2e_log "ok: purged without leftovers; the user's report stays in their home"
