# The system asks the application to quit while a long benchmark runs (QUIT_SIGNAL: TERM, INT, or HUP
# when its terminal goes): it ends with status 0 at once, the benchmark ends with it, and its temporary
# files go too.
source "$(dirname "$0")/app.sh"
case "${QUIT_SIGNAL:-}" in
  TERM | INT | HUP) ;;
  *) e2e_fail "QUIT_SIGNAL must be TERM, INT or HUP" ;;
esac
GIGABYTES=987.654 # long enough to be still running, and a value no other test uses
e2e_click "$MAIN_WINDOW" "${EDIT1_AT[@]}"
e2e_key "$MAIN_WINDOW" ctrl+a
e2e_type "$MAIN_WINDOW" "$GIGABYTES"
e2e_click "$MAIN_WINDOW" "${LAUNCH_AT[@]}"

benchmark_running() { pgrep -f -- "-g$GIGABYTES" >/dev/null; }
e2e_wait_until "the benchmark runs" "$E2E_TIMEOUT" benchmark_running
e2e_wait_until "its output files exist" "$E2E_TIMEOUT" test "$(ls -A "$APP_TMP" | wc -l)" -eq 2

kill -"$QUIT_SIGNAL" "$APP_PID"
e2e_wait_exit "$APP_PID"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
benchmark_ended() { ! benchmark_running; }
e2e_wait_until "the benchmark ends with the application" "$E2E_TIMEOUT" benchmark_ended
[ -z "$(ls -A "$APP_TMP")" ] || e2e_fail "temporary files were left: $(ls -A "$APP_TMP")"
