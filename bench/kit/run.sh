#!/usr/bin/env bash
# Kit performance beside Qt alone: start-up to the first frame and peak memory of a window with the main
# window (kit_startup against direct_qt_startup), the message round trip to a window, and the CPU the
# graph and About windows take at rest, shown against hidden (kit_at_rest).
# Usage: bench/kit/run.sh [ROUNDS] (default 30). BUILD_DIR (default build) is configured and built
# first. Runs on a private Xvfb; PLATFORM=offscreen runs on Qt's offscreen platform instead.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ROUNDS=${1:-30}
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

cmake -S "$ROOT" -B "$BUILD_DIR" -DKORVANIS_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" \
  --target kit_startup direct_qt_startup kit_startup_runner kit_message_roundtrip kit_at_rest korvanis-gui >/dev/null
BIN=$BUILD_DIR/bench/kit

if [ "${PLATFORM:-xcb}" = offscreen ]; then
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  where="Qt's offscreen platform"
else
  export E2E_ARTEFACTS=$BUILD_DIR/bench-artefacts/kit
  source "$ROOT/tests/e2e/common/x11.sh"
  e2e_begin
  where="Xvfb $E2E_SCREEN"
fi

echo "Kit start-up beside Qt alone, on $where, $(nproc) cores:"
echo
"$BIN/kit_startup_runner" "$ROUNDS" kit "$BIN/kit_startup" "direct Qt" "$BIN/direct_qt_startup"
echo
echo "Message round trip, on $where:"
echo
"$BIN/kit_message_roundtrip"
echo
echo "CPU at rest over 3 s, in clock ticks of $(getconf CLK_TCK) a second, on $where:"
echo
echo "| window | shown | hidden |"
echo "|---|---|---|"
ticks() { (cd "$BUILD_DIR/app" && "$BIN/kit_at_rest" "$1" "$2" 3 2>/dev/null | sed -n 's/^cpu_ticks //p'); }
for window in graph about; do
  echo "| $window | $(ticks "$window" shown) | $(ticks "$window" hidden) |"
done
