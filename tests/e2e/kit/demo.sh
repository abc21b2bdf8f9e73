# Sourced by the kit's e2e scripts: the demo on a private Xvfb, its window in DEMO_WINDOW, its stdout
# (one line per message its window handled) in DEMO_OUT.
source "$E2E_COMMON/x11.sh"
e2e_begin
[ -x "${KIT_DEMO:-}" ] || e2e_fail "KIT_DEMO is not set to the demo program"
e2e_launch demo "$KIT_DEMO"
DEMO_PID=$E2E_PID
DEMO_OUT=$E2E_ARTEFACTS/demo.out
DEMO_WINDOW=$(e2e_wait_window "Kit demo")

# Window coordinates of the controls' centres (frames in the demo, box at 10,45 in the background).
PRESS_AT=(50 23)
RADIO2_AT=(40 99)
RADIO3_AT=(40 124)
NAME_AT=(320 41)
MEMO_AT=(100 200)

# Counts the lines of DEMO_OUT that are exactly LINE.
demo_count() {
  grep -cxF -- "$1" "$DEMO_OUT" || true
}
