# A DISPLAY that names no X server: the program says so in one line on stderr and exits 1, no abort.
set -euo pipefail
[ -x "${KIT_DEMO:-}" ] || { echo "FAIL: KIT_DEMO is not set" >&2; exit 1; }
mkdir -p "$E2E_ARTEFACTS"
err=$E2E_ARTEFACTS/demo.err
status=0
# No server ever takes display 65535: its socket does not exist, so the connection fails at once.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:65535 timeout 20 "$KIT_DEMO" >/dev/null 2>"$err" || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, expected 1; stderr: $(cat "$err")" >&2; exit 1; }
[ "$(wc -l <"$err")" -eq 1 ] || { echo "FAIL: expected one line on stderr, got: $(cat "$err")" >&2; exit 1; }
grep -qi display "$err" || { echo "FAIL: the message does not mention the display: $(cat "$err")" >&2; exit 1; }
