# Each way of ending the application ends it with status 0: QUIT_BY=button (the Quit button),
# close (the close box) or sigterm (the system asking it to quit).
source "$(dirname "$0")/app.sh"
case "${QUIT_BY:-}" in
  button) e2e_click "$MAIN_WINDOW" "${QUIT_AT[@]}" ;;
  close) e2e_close "$MAIN_WINDOW" ;;
  sigterm) kill -TERM "$APP_PID" ;;
  *) e2e_fail "QUIT_BY must be button, close or sigterm" ;;
esac
e2e_wait_exit "$APP_PID"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
