# Typing into a text control changes its text, Enter commits it (one message), Tab moves the focus on.
source "$(dirname "$0")/demo.sh"
e2e_focus "$DEMO_WINDOW"
e2e_click "$DEMO_WINDOW" "${NAME_AT[@]}"
e2e_key "$DEMO_WINDOW" ctrl+a
e2e_type "$DEMO_WINDOW" "hello"
e2e_key "$DEMO_WINDOW" Return
e2e_wait_line "$DEMO_OUT" '^name '
e2e_expect_eq "committed text" "name text=hello" "$(grep '^name ' "$DEMO_OUT")"

# Tab leaves the name field (unchanged since its commit, so no message) for the city field.
e2e_key "$DEMO_WINDOW" Tab
e2e_key "$DEMO_WINDOW" ctrl+a
e2e_type "$DEMO_WINDOW" "Lyon"
e2e_key "$DEMO_WINDOW" Return
e2e_wait_line "$DEMO_OUT" '^city '
e2e_expect_eq "text typed after Tab" "city text=Lyon" "$(grep '^city ' "$DEMO_OUT")"
e2e_expect_eq "messages" "name text=hello|city text=Lyon" "$(paste -sd'|' "$DEMO_OUT")"
e2e_screenshot "$DEMO_WINDOW" texts-typed >/dev/null
