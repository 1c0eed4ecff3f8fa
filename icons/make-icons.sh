#!/usr/bin/env bash
# Draws the application icon with ImageMagick and writes every size the
# manifest names, plus the raw 32x32 RGBA pixels compiled in as the default
# window icon. Run again after changing the drawing; commit the results.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master" icon-*.png' EXIT
convert -size 512x512 xc:none \
  -fill '#2f6f73' -draw 'roundrectangle 24,24 488,488 96,96' \
  -fill '#fdfaf3' -draw 'roundrectangle 120,88 392,424 28,28' \
  -fill '#2f6f73' -draw 'rectangle 168,160 344,184' -draw 'rectangle 168,224 344,248' \
  -draw 'rectangle 168,288 296,312' \
  -fill '#e0a030' -draw 'polygon 312,300 392,300 392,424 312,424' \
  "$master"
for size in 16 24 32 48 64 128 256; do
  convert "$master" -resize ${size}x${size} -strip PNG32:icon-$size.png
done
cp icon-32.png 32x32.png
cp icon-128.png 128x128.png
convert "$master" -resize 256x256 -strip PNG32:128x128@2x.png
convert icon-32.png icon-16.png icon-24.png icon-48.png icon-64.png icon-256.png icon.ico
convert icon-256.png icon.icns 2>/dev/null || cp icon-256.png icon.icns
convert 32x32.png -depth 8 rgba:32x32.rgba
