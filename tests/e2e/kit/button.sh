# A click on a button reaches the window's handler, once.
source "$(dirname "$0")/demo.sh"
e2e_click "$DEMO_WINDOW" "${PRESS_AT[@]}"
e2e_wait_line "$DEMO_OUT" '^press$'
# Messages arrive in order: once the radio button's has, a second "press" would be there too.
e2e_click "$DEMO_WINDOW" "${RADIO3_AT[@]}"
e2e_wait_line "$DEMO_OUT" '^radio3 '
e2e_expect_eq "press messages for one click" 1 "$(demo_count press)"
