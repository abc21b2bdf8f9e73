# "Complet test" with the real korvanis at its defaults: the report in result.txt and in the results
# area, the chart, and a second press that only shows the chart again; then the user fills in the
# report, and the next run of the application keeps it beside its own. The application runs in a
# working directory of its own, so a report the user keeps beside the application is not touched.
source "$E2E_COMMON/x11.sh"
source "$E2E_COMMON/front_end.sh"
e2e_begin
[ -x "$KORVANIS_APP_DIR/korvanis-gui" ] || e2e_fail "no korvanis-gui in $KORVANIS_APP_DIR"
[ -r "$GOLDEN_REPORT" ] || e2e_fail "no golden report at $GOLDEN_REPORT"
work=$E2E_TMP/work
mkdir "$work" "$E2E_TMP/tmp"
cd "$work"
TMPDIR=$E2E_TMP/tmp e2e_launch app "$KORVANIS_APP_DIR/korvanis-gui"
app_pid=$E2E_PID
main=$(e2e_wait_window "KorVanis Front-end")

e2e_click "$main" "${COMPLETE_AT[@]}"
# Six runs of the benchmark at its defaults come first.
graph=$(e2e_wait_window "Graph compare" 240)
e2e_expect_eq "graph window at its frame" "200 100 401 551" "$(e2e_geometry "$graph")"
chart=$(e2e_screenshot "$graph" chart)

report=$work/result.txt
[ -f "$report" ] || e2e_fail "no result.txt in the working directory"
cp "$report" "$E2E_ARTEFACTS/result.txt"
e2e_expect_eq "the header" "$(head -n 12 "$GOLDEN_REPORT")" "$(head -n 12 "$report")"
# Byte for byte what report/ writes for the averages it holds, which report_check prints truncated.
checked=$("$REPORT_CHECK" "$report" 2>&1) || e2e_fail "$checked"
mapfile -t averages <<<"$checked"
for no in 1 2 3 4 5 6; do
  average=${averages[no - 1]}
  # A memory bandwidth of any machine this runs on, in Mb/s.
  [ "$average" -ge 100 ] && [ "$average" -le 10000000 ] || e2e_fail "test $no averages an implausible $average"
done
e2e_log "ok: six plausible averages: ${averages[*]}"
[ -z "$(ls -A "$E2E_TMP/tmp")" ] || e2e_fail "temporary files were left: $(ls -A "$E2E_TMP/tmp")"
e2e_expect_eq "files in the working directory" "result.txt" "$(ls -A "$work")"

# The chart: the first reference's bar in red, the legend's squares, and the user's bars in blue
# standing on each group's baseline.
e2e_expect_eq "red bar of test 1" "255,0,0" "$(e2e_pixel "$chart" 50 200)"
e2e_expect_eq "legend square of the user" "0,0,255" "$(e2e_pixel "$chart" 15 65)"
e2e_expect_eq "legend square of the third reference" "255,0,255" "$(e2e_pixel "$chart" 15 85)"
for baseline_x in "249 110" "249 310" "369 110" "369 310" "489 110" "489 310"; do
  read -r y x <<<"$baseline_x"
  e2e_expect_eq "the user's bar above $x,$((y + 1))" "0,0,255" "$(e2e_pixel "$chart" "$x" "$y")"
done

e2e_click "$graph" "${GRAPH_OK_AT[@]}"
e2e_wait_no_window "Graph compare"

# expect_report_shown MAIN: the results area holds the report, line for line.
expect_report_shown() {
  local shown= deadline=$((SECONDS + E2E_TIMEOUT))
  until [ "$shown" == "$(cat "$report")" ]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the results area holds '$shown', not the report"
    shown=$(e2e_copy_text "$1" "${MEMO1_AT[@]}")
  done
  e2e_log "ok: the results area holds the report"
}
expect_report_shown "$main"
e2e_key "$main" ctrl+Home # lets go of the selection and shows the report from its top
e2e_screenshot "$main" main-report >/dev/null

# Once done, a press only brings the chart back.
# A rewrite would put a new file in its place.
before=$(stat -c %i.%Y.%s "$report")
cp "$report" "$E2E_TMP/first-report"
e2e_click "$main" "${COMPLETE_AT[@]}"
graph=$(e2e_wait_window "Graph compare")
e2e_screenshot "$graph" chart-again >/dev/null
e2e_expect_eq "result.txt after the second press" "$before" "$(stat -c %i.%Y.%s "$report")"
cmp -s "$report" "$E2E_TMP/first-report" || e2e_fail "the second press changed result.txt"

# Its close box hides it too, and the application goes on.
e2e_close "$graph"
e2e_wait_no_window "Graph compare"
e2e_running "$app_pid" || e2e_fail "closing the chart ended the application"
e2e_click "$main" "${COMPLETE_AT[@]}"
graph=$(e2e_wait_window "Graph compare")
e2e_click "$graph" "${GRAPH_OK_AT[@]}"
e2e_wait_no_window "Graph compare"
e2e_click "$main" "${QUIT_AT[@]}"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"

# Another day: the user has filled in the report's blanks, and the next run's complete test keeps
# it, byte for byte, under the time it was last written, in the zone the application runs in.
sed -i -e '1s/$/AMD Ryzen 7 7700 "8 cores"/' -e '2s/$/3,8/' -e '3s/$/X670E/' -e '4s/$/DDR5-6000 \\ CL30/' \
  -e '5s/$/Debian 12 – été/' "$report"
touch -d @1798100100 "$report" # 2026-12-24 08:15:00 UTC, 10:15:00 two hours east
cp -p "$report" "$E2E_TMP/filled-report"
TZ=KVT-2 TMPDIR=$E2E_TMP/tmp e2e_launch app-again "$KORVANIS_APP_DIR/korvanis-gui"
app_pid=$E2E_PID
main=$(e2e_wait_window "KorVanis Front-end")
e2e_click "$main" "${COMPLETE_AT[@]}"
graph=$(e2e_wait_window "Graph compare" 240)
kept=result-20261224-101500.txt
e2e_expect_eq "files in the working directory" "$kept result.txt" "$(LC_ALL=C ls -A "$work" | paste -sd ' ')"
cmp "$work/$kept" "$E2E_TMP/filled-report" || e2e_fail "$kept is not the report the user filled in"
e2e_expect_eq "the time of $kept" 1798100100 "$(stat -c %Y "$work/$kept")"
cp "$work/$kept" "$E2E_ARTEFACTS/$kept"
e2e_expect_eq "the new report's header" "$(head -n 12 "$GOLDEN_REPORT")" "$(head -n 12 "$report")"
checked=$("$REPORT_CHECK" "$report" 2>&1) || e2e_fail "$checked"
e2e_click "$graph" "${GRAPH_OK_AT[@]}"
e2e_wait_no_window "Graph compare"
expect_report_shown "$main"
e2e_click "$main" "${QUIT_AT[@]}"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
e2e_expect_eq "what the second run printed" "$(cat "$E2E_ARTEFACTS"/app.{out,err})" \
  "$(cat "$E2E_ARTEFACTS"/app-again.{out,err})"
