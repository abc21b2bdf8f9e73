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

# e2e_expect_about_pictures SHOT: the mark's chip and a chip of the module, where the About window
# puts the two pictures.
e2e_expect_about_pictures() {
  e2e_expect_eq "the mark is drawn" "58,58,140" "$(e2e_pixel "$1" 70 35)"
  [[ "$(e2e_pixel "$1" 100 170)" =~ ^[0-4]?[0-9],[0-4]?[0-9],[0-4]?[0-9]$ ]] || e2e_fail "the module picture is not drawn"
}
