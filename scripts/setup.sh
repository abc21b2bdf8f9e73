#!/usr/bin/env bash
# Installs what the build and the tests need (only what is missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]; KORVANIS_TARGET picks what to build.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ pkg-config make
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  fonts-urw-base35 fontconfig
  xvfb xdotool xclip imagemagick x11-utils libxcb1-dev
  clang libclang-rt-14-dev
  likwid util-linux procps
  nlohmann-json3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${1:-build}
shift || true
cmake -S . -B "$BUILD_DIR" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${KORVANIS_TARGET:-all}"
