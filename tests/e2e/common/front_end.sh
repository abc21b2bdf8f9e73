# Sourced after x11.sh by the scripts that drive the application's windows: where its controls are,
# and what its About window must show.

# Window coordinates of the controls' centres (the frames of the control table, through their boxes).
EDIT1_AT=(236 234)
RADIOBUTTON3_AT=(60 130)
MEMO1_AT=(150 400)
LAUNCH_AT=(45 580)
COMPLETE_AT=(151 580)
ABOUT_AT=(246 580)
QUIT_AT=(348 580)
ABOUT_OK_AT=(265 280)
GRAPH_OK_AT=(365 530)

# e2e_check_about_window MAIN: About opens at its frame and shows its two pictures (the mark's chip
# and a chip of the module, where it puts them); OK closes it.
e2e_check_about_window() {
  local about shot
  e2e_click "$1" "${ABOUT_AT[@]}"
  about=$(e2e_wait_window "About...")
  e2e_expect_eq "About window at its frame" "200 100 301 301" "$(e2e_geometry "$about")"
  shot=$(e2e_screenshot "$about" about)
  e2e_expect_eq "the mark is drawn" "58,58,140" "$(e2e_pixel "$shot" 70 35)"
  [[ "$(e2e_pixel "$shot" 100 170)" =~ ^[0-4]?[0-9],[0-4]?[0-9],[0-4]?[0-9]$ ]] || e2e_fail "the module picture is not drawn"
  e2e_click "$about" "${ABOUT_OK_AT[@]}"
  e2e_wait_no_window "About..."
}
