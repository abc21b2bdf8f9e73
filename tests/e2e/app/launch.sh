# A user's session: a small -g, test 3, Launch, the results read back through the clipboard, the About
# window opened and closed, then Quit.
source "$(dirname "$0")/app.sh"
e2e_expect_eq "main window at its frame" "382 122 402 599" "$(e2e_geometry "$MAIN_WINDOW")"
e2e_screenshot "$MAIN_WINDOW" main >/dev/null

e2e_click "$MAIN_WINDOW" "${EDIT1_AT[@]}"
e2e_key "$MAIN_WINDOW" ctrl+a
e2e_type "$MAIN_WINDOW" "0.05"
e2e_click "$MAIN_WINDOW" "${RADIOBUTTON3_AT[@]}"
e2e_click "$MAIN_WINDOW" "${LAUNCH_AT[@]}"

expected=$("$KORVANIS_APP_DIR/korvanis" -b3 -g0.05 -m16 | without_figures)
shown=
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -n "$shown" ] && [ "$(without_figures <<<"$shown")" == "$expected" ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the results area holds '$shown', expected korvanis's lines: '$expected'"
  shown=$(e2e_copy_text "$MAIN_WINDOW" "${MEMO1_AT[@]}")
done
e2e_log "ok: the results area holds korvanis's lines"
grep -qE '^AVERAGE: +[0-9]+\.[0-9]+ Mb/s$' <<<"$shown" || e2e_fail "no AVERAGE line in '$shown'"
e2e_click "$MAIN_WINDOW" "${MEMO1_AT[@]}" # lets go of the selection, for the screenshot
e2e_screenshot "$MAIN_WINDOW" main-results >/dev/null
for name in text.txt text1.txt; do
  [ ! -e "$KORVANIS_APP_DIR/$name" ] || e2e_fail "$name was left in the working directory"
done
[ -z "$(ls -A "$APP_TMP")" ] || e2e_fail "temporary files were left: $(ls -A "$APP_TMP")"

e2e_check_about_window "$MAIN_WINDOW"

e2e_click "$MAIN_WINDOW" "${QUIT_AT[@]}"
e2e_wait_exit "$APP_PID"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
