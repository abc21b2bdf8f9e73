# The application on Wayland: a headless weston with a renderer, so that its screen can be read back;
# the main window shown and painted, with the title bar the kit draws and no zoom button; SIGTERM ends
# the application with status 0.
source "$E2E_COMMON/x11.sh"
e2e_begin
[ -x "$KORVANIS_APP_DIR/korvanis-gui" ] || e2e_fail "no korvanis-gui in $KORVANIS_APP_DIR"
unset DISPLAY
socket=korvanis-e2e-$$
# A plain background and no panel: the window is all that is not the background's colour.
background='#204060'
printf '[shell]\nbackground-color=0xff%s\npanel-position=none\n' "${background#\#}" >"$E2E_ARTEFACTS/weston.ini"
# --debug lets weston-screenshooter read the screen.
e2e_launch weston weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket="$socket" --config="$E2E_ARTEFACTS/weston.ini" --debug
e2e_wait_until "weston's socket" "$E2E_TIMEOUT" test -S "$XDG_RUNTIME_DIR/$socket"

cd "$KORVANIS_APP_DIR"
# The client's protocol log tells when the window has its title and its first frame.
WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client e2e_launch app ./korvanis-gui
app_pid=$E2E_PID
e2e_wait_line "$E2E_ARTEFACTS/app.err" 'xdg_toplevel@[0-9]+\.set_title\("KorVanis Front-end"\)'
e2e_wait_line "$E2E_ARTEFACTS/app.err" 'wl_surface@[0-9]+\.attach\(wl_buffer@'
e2e_log "ok: the main window is on the Wayland display"

# The window's panel grey covers most of its 402 by 599 pixels once it is painted.
panel_pixels() {
  rm -f "$E2E_ARTEFACTS"/wayland-screenshot-*.png
  (cd "$E2E_ARTEFACTS" && WAYLAND_DISPLAY=$socket weston-screenshooter >/dev/null 2>&1) || return 1
  convert "$E2E_ARTEFACTS"/wayland-screenshot-*.png -format %c histogram:info:- |
    awk -F: '/\(216,216,216\)/ { n += $1 } END { print n + 0 }'
}
e2e_wait_until "the main window to be painted" "$E2E_TIMEOUT" eval '[ "$(panel_pixels)" -gt 100000 ]'
mv "$E2E_ARTEFACTS"/wayland-screenshot-*.png "$E2E_ARTEFACTS/screen.png"
e2e_log "ok: the main window is painted"

# The buttons at the right of the title bar, counted as the dark shapes there: the main window may be
# minimized and closed, not zoomed. Qt's own decoration would show all three.
title_buttons() {
  local box w h x y
  box=$(convert "$E2E_ARTEFACTS/screen.png" -fill black -opaque "$background" -format '%@' info:)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  [ "$w" -gt 100 ] && [ "$h" -gt 30 ] || return 1
  convert "$E2E_ARTEFACTS/screen.png" -crop "70x20+$((x + w - 74))+$((y + 2))" +repage \
    -colorspace gray -threshold 75% -negate -define connected-components:verbose=true \
    -connected-components 8 null: | awk 'NR > 1 && /gray\(255\)/ { n++ } END { print n + 0 }'
}
e2e_expect_eq "buttons in the main window's title bar" 2 "$(title_buttons)"

kill -TERM "$app_pid"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status after SIGTERM" 0 "$E2E_STATUS"
