# The application on Wayland: a headless weston with a renderer, so that its screen can be read back;
# the main window shown and painted; SIGTERM ends the application with status 0.
source "$E2E_COMMON/x11.sh"
e2e_begin
[ -x "$KORVANIS_APP_DIR/korvanis-gui" ] || e2e_fail "no korvanis-gui in $KORVANIS_APP_DIR"
unset DISPLAY
socket=korvanis-e2e-$$
# --debug lets weston-screenshooter read the screen.
e2e_launch weston weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket="$socket" --no-config --debug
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

kill -TERM "$app_pid"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status after SIGTERM" 0 "$E2E_STATUS"
