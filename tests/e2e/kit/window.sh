# The window appears at its frame, BRect(100, 50, 499, 349): inclusive edges, so 400 by 300 pixels.
source "$(dirname "$0")/demo.sh"
e2e_expect_eq "window geometry (x y width height)" "100 50 400 300" "$(e2e_geometry "$DEMO_WINDOW")"
shot=$(e2e_screenshot "$DEMO_WINDOW" window)
e2e_expect_eq "screenshot size" "400x300" "$(identify -format %wx%h "$shot")"

# Every view here was given the panel colour: a radio button's empty right end, the inside of the box
# and the background must all show that same grey.
panel=$(e2e_pixel "$shot" 5 5)
e2e_expect_eq "inside the box" "$panel" "$(e2e_pixel "$shot" 15 150)"
e2e_expect_eq "right end of a radio button" "$panel" "$(e2e_pixel "$shot" 175 74)"
e2e_expect_eq "right end of the caption" "$panel" "$(e2e_pixel "$shot" 385 16)"
