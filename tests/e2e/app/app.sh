# Sourced by the application's e2e scripts: korvanis-gui started from the application folder on a
# private Xvfb, as the README starts it, with a temporary directory of its own. Its main window is in
# MAIN_WINDOW, its pid in APP_PID.
source "$E2E_COMMON/x11.sh"
source "$E2E_COMMON/front_end.sh"
e2e_begin
[ -x "$KORVANIS_APP_DIR/korvanis-gui" ] || e2e_fail "no korvanis-gui in $KORVANIS_APP_DIR"
APP_TMP=$E2E_TMP/tmp
mkdir "$APP_TMP"
cd "$KORVANIS_APP_DIR"
TMPDIR=$APP_TMP e2e_launch app ./korvanis-gui
APP_PID=$E2E_PID
MAIN_WINDOW=$(e2e_wait_window "KorVanis Front-end")

# Figures, and the blanks that line them up, vary from run to run; the words around them do not.
without_figures() {
  sed 's/[0-9][0-9.]*/N/g; s/  */ /g'
}
