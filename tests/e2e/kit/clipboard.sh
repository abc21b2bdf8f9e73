# Ctrl+A, Ctrl+C in a text view puts its whole text on the X clipboard.
source "$(dirname "$0")/demo.sh"
e2e_focus "$DEMO_WINDOW"
e2e_click "$DEMO_WINDOW" "${MEMO_AT[@]}"
e2e_key "$DEMO_WINDOW" ctrl+a ctrl+c
e2e_wait_clipboard $'The quick brown fox\njumps over the lazy dog'
e2e_screenshot "$DEMO_WINDOW" memo-selected >/dev/null
