#!/usr/bin/env bash
# Draws the About window's two pictures: the application's mark and the memory module.
# The results are kept in the repository; run this only to change them (needs ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"

# The mark, 200 by 88 on a clear ground: a chip with its pins, and the name beside it.
convert -size 200x88 xc:none \
  -fill '#3a3a8c' -draw 'roundrectangle 8,14 68,74 6,6' \
  -fill '#e8c44a' \
  -draw 'rectangle 14,6 19,13' -draw 'rectangle 26,6 31,13' -draw 'rectangle 38,6 43,13' \
  -draw 'rectangle 50,6 55,13' -draw 'rectangle 62,6 66,13' \
  -draw 'rectangle 14,75 19,82' -draw 'rectangle 26,75 31,82' -draw 'rectangle 38,75 43,82' \
  -draw 'rectangle 50,75 55,82' -draw 'rectangle 62,75 66,82' \
  -fill white -font Nimbus-Sans-Bold -pointsize 34 -draw 'text 19,56 "K"' \
  -fill '#3a3a8c' -font Nimbus-Sans-Bold -pointsize 26 -draw 'text 78,44 "KorVanis"' \
  -fill '#505050' -font Nimbus-Sans-Regular -pointsize 13 -draw 'text 80,64 "memory benchmark"' \
  -strip PNG32:zentrilo_image1.png

# The picture under the version line, 140 by 90: a memory module on a blue field.
convert -size 140x90 gradient:'#9fc3e6'-'#2d5f93' \
  -fill '#1f6b3a' -draw 'rectangle 6,24 133,66' \
  -fill '#111111' \
  -draw 'rectangle 12,30 30,52' -draw 'rectangle 36,30 54,52' -draw 'rectangle 60,30 78,52' \
  -draw 'rectangle 84,30 102,52' -draw 'rectangle 108,30 126,52' \
  -fill '#e8c44a' -draw 'rectangle 10,58 129,64' \
  -fill '#1f6b3a' -draw 'rectangle 66,58 70,64' \
  -fill white -font Nimbus-Sans-Bold -pointsize 13 -draw 'text 8,16 "read  write  copy"' \
  -fill white -font Nimbus-Sans-Bold -pointsize 13 -draw 'text 44,84 "GB/s"' \
  -strip -quality 90 v3mem.jpeg
