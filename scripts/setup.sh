#!/usr/bin/env bash
# Installs what the build needs (only what is missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]; KORVANIS_TARGET picks what to build.
# With KORVANIS_SETUP=test (scripts/test.sh) it also installs what the tests and benches need and
# configures the tests; otherwise the build leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."

# Building and running the application.
PACKAGES=(
  cmake g++ make
  qt6-base-dev qt6-base-dev-tools qt6-wayland
  fonts-urw-base35
  imagemagick
  nlohmann-json3-dev
  pkg-config libsoci-dev libsqlite3-dev libboost-dev libpq-dev libssl-dev
)
# Only the tests and benches; added with KORVANIS_SETUP=test.
TEST_PACKAGES=(
  libgtest-dev pkg-config libxcb1-dev
  xvfb xdotool xclip x11-utils util-linux procps
  clang libclang-rt-14-dev
  locales
  likwid
  desktop-file-utils appstream man-db
  weston
  dpkg-dev file lintian strace curl systemd
  postgresql chromium wrk python3
  g++-aarch64-linux-gnu g++-riscv64-linux-gnu qemu-user googletest
  haproxy
)

TESTS=OFF
if [ "${KORVANIS_SETUP:-}" == test ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
  TESTS=ON
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, for the test that numbers are read and written without the locale.
if [ "$TESTS" == ON ] && ! locale -a | grep -qx 'de_DE.utf8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi

BUILD_DIR=${1:-build}
shift || true
cmake -S . -B "$BUILD_DIR" -DKORVANIS_TESTS=$TESTS "$@"
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${KORVANIS_TARGET:-all}"
