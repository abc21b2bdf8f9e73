# The window appears at its frame, BRect(100, 50, 499, 349): inclusive edges, so 400 by 300 pixels.
source "$(dirname "$0")/demo.sh"
e2e_expect_eq "window geometry (x y width height)" "100 50 400 300" "$(e2e_geometry "$DEMO_WINDOW")"
shot=$(e2e_screenshot "$DEMO_WINDOW" window)
e2e_expect_eq "screenshot size" "400x300" "$(identify -format %wx%h "$shot")"
