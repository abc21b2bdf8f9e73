# SIGTERM asks the application to quit; Run returns and the program ends with 0.
source "$(dirname "$0")/demo.sh"
kill -TERM "$DEMO_PID"
e2e_wait_exit "$DEMO_PID"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
e2e_expect_eq "lines" "quit requested|run returned" "$(paste -sd'|' "$DEMO_OUT")"
