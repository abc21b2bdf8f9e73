# End-to-end test helpers: a private Xvfb, programs started on it, and the X tools that drive them.
# Source it from a bash test script, then call e2e_begin once:
#
#   source "$E2E_COMMON/x11.sh"
#   e2e_begin                                   # Xvfb on a free display; DISPLAY exported; cleanup on exit
#   e2e_launch demo "$KIT_DEMO"                 # stdout in $E2E_ARTEFACTS/demo.out, pid in E2E_PID
#   win=$(e2e_wait_window "Kit demo")         # a plain assignment, so that a failure ends the test
#   e2e_click "$win" 20 30
#   e2e_wait_line "$E2E_ARTEFACTS/demo.out" '^message 1234$'
#   e2e_screenshot "$win" first >/dev/null
#   e2e_close "$win"; e2e_wait_exit "$E2E_PID"; e2e_expect_eq "exit status" 0 "$E2E_STATUS"
#
# There is no window manager: a window's X geometry is exactly the frame the program asked for, nothing
# moves or decorates it, and input focus is given with e2e_focus. Every wait polls for its condition and
# fails the test after E2E_TIMEOUT seconds (default 20).
#
# Environment (set by korvanis_e2e_test in E2E.cmake): E2E_ARTEFACTS (screenshots and outputs, under the
# build directory), E2E_CLOSE_TOOL (the WM_DELETE_WINDOW sender), E2E_BUILD_DIR, KORVANIS_APP_DIR.

set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_SCREEN=${E2E_SCREEN:-1280x1024x24}
E2E_PIDS=()
E2E_PID=
E2E_XVFB_PID=
E2E_TMP=

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_log() {
  echo "e2e: $*" >&2
}

# Fails unless the two values are equal: e2e_expect_eq WHAT EXPECTED ACTUAL
e2e_expect_eq() {
  [ "$2" == "$3" ] || e2e_fail "$1: expected '$2', got '$3'"
  e2e_log "ok: $1"
}

# Runs COMMAND... until it succeeds; fails the test with WHAT after TIMEOUT seconds.
# e2e_wait_until WHAT TIMEOUT COMMAND...
e2e_wait_until() {
  local what=$1 timeout=$2
  shift 2
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "timed out after ${timeout}s waiting for $what"
    sleep 0.05
  done
}

e2e_cleanup() {
  local status=$?
  set +e
  # The programs first, while their display is still there to say goodbye to; then the server.
  e2e_stop "${E2E_PIDS[@]}"
  e2e_stop "$E2E_XVFB_PID"
  [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
  exit $status
}

# Sends SIGTERM to each PID still running, gives them 5 s to end, then SIGKILL; collects them all.
e2e_stop() {
  local pid tries
  for pid in "$@"; do
    [ -n "$pid" ] && e2e_running "$pid" && kill -TERM "$pid" 2>/dev/null
  done
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    tries=0
    while e2e_running "$pid" && [ $tries -lt 100 ]; do
      sleep 0.05
      tries=$((tries + 1))
    done
    e2e_running "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

# True while PID has not ended (a child that has ended but is not yet reaped counts as ended).
e2e_running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Starts Xvfb on a display number no other server holds, waits until it takes connections, and exports
# DISPLAY. Also empties E2E_ARTEFACTS and makes sure Qt programs use X11.
e2e_begin() {
  [ -n "${E2E_ARTEFACTS:-}" ] || e2e_fail "E2E_ARTEFACTS is not set"
  case "$E2E_ARTEFACTS" in /*) ;; *) e2e_fail "E2E_ARTEFACTS must be an absolute path" ;; esac
  rm -rf -- "$E2E_ARTEFACTS"
  mkdir -p -- "$E2E_ARTEFACTS"
  E2E_TMP=$(mktemp -d)
  trap e2e_cleanup EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT

  local displayfile=$E2E_TMP/display
  : >"$displayfile"
  # -displayfd: the server picks the first free display number itself and writes it once it is ready.
  setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "$E2E_SCREEN" -nolisten tcp -noreset 3>"$displayfile" \
    >"$E2E_ARTEFACTS/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until grep -q '^[0-9][0-9]*$' "$displayfile"; do
    e2e_running "$E2E_XVFB_PID" || e2e_fail "Xvfb did not start: $(tail -n 5 "$E2E_ARTEFACTS/xvfb.log")"
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "Xvfb gave no display number within ${E2E_TIMEOUT}s"
    sleep 0.05
  done
  export DISPLAY=":$(cat "$displayfile")"
  e2e_wait_until "Xvfb on $DISPLAY to answer" "$E2E_TIMEOUT" xdotool getdisplaygeometry >/dev/null 2>&1
  e2e_log "Xvfb on $DISPLAY ($E2E_SCREEN)"

  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$E2E_TMP/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# Starts a program in the background on the test's display: e2e_launch NAME COMMAND [ARGS...]
# Its stdout goes to $E2E_ARTEFACTS/NAME.out, its stderr to NAME.err; its pid is left in E2E_PID.
# It is ended with the test if still running.
e2e_launch() {
  local name=$1
  shift
  # The parent-death signal ends it even if this script is killed before its cleanup runs.
  setpriv --pdeathsig TERM -- "$@" >"$E2E_ARTEFACTS/$name.out" 2>"$E2E_ARTEFACTS/$name.err" &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

# Waits until PID ends and leaves its exit status (128+N for a signal) in E2E_STATUS:
# e2e_wait_exit PID [TIMEOUT]. Not inside $(...): only the script itself can collect its children.
E2E_STATUS=
e2e_wait_exit() {
  local pid=$1 timeout=${2:-$E2E_TIMEOUT}
  e2e_wait_until "process $pid to end" "$timeout" eval '! e2e_running '"$pid"
  E2E_STATUS=0
  wait "$pid" || E2E_STATUS=$?
}

# xdotool matches titles by regular expression (ignoring case): this one matches TITLE alone.
e2e_title_pattern() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
}

# Prints the id of the one visible window whose title is exactly TITLE, once it is mapped:
# e2e_wait_window TITLE [TIMEOUT]
e2e_wait_window() {
  local title=$1 timeout=${2:-$E2E_TIMEOUT}
  local pattern ids
  pattern=$(e2e_title_pattern "$title")
  local deadline=$((SECONDS + timeout))
  while :; do
    ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true)
    [ -n "$ids" ] && break
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "no visible window titled '$title' after ${timeout}s"
    sleep 0.05
  done
  [ "$(wc -l <<<"$ids")" -eq 1 ] || e2e_fail "several windows titled '$title': $(echo $ids)"
  echo "$ids"
}

# Waits until no window titled TITLE is visible: e2e_wait_no_window TITLE [TIMEOUT]
e2e_wait_no_window() {
  local title=$1 timeout=${2:-$E2E_TIMEOUT}
  local pattern
  pattern=$(e2e_title_pattern "$title")
  e2e_wait_until "window '$title' to go away" "$timeout" \
    eval '[ -z "$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null)" ]'
}

# Waits until a line of FILE matches the extended regular expression: e2e_wait_line FILE REGEX [TIMEOUT]
e2e_wait_line() {
  local file=$1 regex=$2 timeout=${3:-$E2E_TIMEOUT}
  local deadline=$((SECONDS + timeout))
  until grep -qE -- "$regex" "$file" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] ||
      e2e_fail "no line matching '$regex' in $file after ${timeout}s; it holds: $(tail -n 20 "$file" 2>/dev/null)"
    sleep 0.05
  done
}

# Prints a window's geometry as "X Y WIDTH HEIGHT", its position on the screen in pixels: e2e_geometry WIN
e2e_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# Gives WIN the keyboard focus and waits until the X server has it there.
e2e_focus() {
  xdotool windowfocus --sync "$1"
}

# Clicks at X,Y in WIN's own coordinates (pixels from its top-left corner): e2e_click WIN X Y [BUTTON]
e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

# Sends key presses (xdotool names: Tab, Return, ctrl+a, ...) to WIN after focusing it: e2e_key WIN KEY...
e2e_key() {
  local win=$1
  shift
  e2e_focus "$win"
  xdotool key --clearmodifiers "$@"
}

# Types TEXT into WIN after focusing it: e2e_type WIN TEXT
e2e_type() {
  e2e_focus "$1"
  xdotool type --clearmodifiers --delay 20 -- "$2"
}

# Sends WIN the close request a window manager's close box sends (WM_DELETE_WINDOW).
e2e_close() {
  [ -x "${E2E_CLOSE_TOOL:-}" ] || e2e_fail "E2E_CLOSE_TOOL is not set to the close helper"
  "$E2E_CLOSE_TOOL" "$1"
}

# Prints the X clipboard's text (the CLIPBOARD selection), or nothing while it is empty.
e2e_clipboard() {
  xclip -o -selection clipboard 2>/dev/null || true
}

# Prints the whole text of the view at X Y in WIN, as Ctrl+A, Ctrl+C there put it on the clipboard.
# e2e_copy_text WIN X Y
e2e_copy_text() {
  e2e_click "$1" "$2" "$3"
  e2e_key "$1" ctrl+a ctrl+c
  e2e_clipboard
}

# Waits until the X clipboard holds exactly TEXT: e2e_wait_clipboard TEXT [TIMEOUT]
e2e_wait_clipboard() {
  local expected=$1 timeout=${2:-$E2E_TIMEOUT}
  local deadline=$((SECONDS + timeout))
  until [ "$(e2e_clipboard)" == "$expected" ]; do
    [ "$SECONDS" -lt "$deadline" ] ||
      e2e_fail "clipboard is '$(e2e_clipboard)' after ${timeout}s, expected '$expected'"
    sleep 0.05
  done
}

# Saves a screenshot of WIN as $E2E_ARTEFACTS/NAME.png and prints its path. Waits until the window
# has been painted (more than one colour) so that a freshly mapped window is not caught blank.
e2e_screenshot() {
  local win=$1 file=$E2E_ARTEFACTS/$2.png
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while :; do
    import -window "$win" "$file" 2>/dev/null && [ "$(identify -format %k "$file")" -gt 1 ] && break
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "window $win shows a single colour after ${E2E_TIMEOUT}s"
    sleep 0.05
  done
  e2e_log "screenshot $file"
  echo "$file"
}

# Prints the colour of one pixel of a PNG as "R,G,B" (0-255): e2e_pixel FILE X Y
e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
