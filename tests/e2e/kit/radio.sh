# Clicking a radio button turns it on and its siblings off, and sends its own message.
source "$(dirname "$0")/demo.sh"
e2e_click "$DEMO_WINDOW" "${RADIO3_AT[@]}"
e2e_wait_line "$DEMO_OUT" '^radio3 '
e2e_expect_eq "after clicking the third" 1 "$(demo_count 'radio3 values=0,0,1')"
e2e_click "$DEMO_WINDOW" "${RADIO2_AT[@]}"
e2e_wait_line "$DEMO_OUT" '^radio2 '
e2e_expect_eq "after clicking the second" 1 "$(demo_count 'radio2 values=0,1,0')"
e2e_expect_eq "messages in order" "radio3 values=0,0,1|radio2 values=0,1,0" "$(paste -sd'|' "$DEMO_OUT")"
e2e_screenshot "$DEMO_WINDOW" radio2-on >/dev/null
