#!/usr/bin/env bash
# Renders every picture of the program from the one SVG source:
# the logo, the page icon, the application icons and the raw 32 x 32 RGBA window icon.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
src=ui/assets/art/corvane.svg

rsvg-convert -w 1024 -h 1024 "$src" -o ui/assets/logo.png
cp "$src" ui/assets/public/corvane.svg

mkdir -p shell/icons shell/resources
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$src" -o "shell/icons/icon-$size.png"
done
# The window icon is compiled in as plain RGBA bytes, 32 x 32 x 4 = 4096.
convert shell/icons/icon-32.png -depth 8 rgba:shell/resources/window-icon.rgba
test "$(stat -c %s shell/resources/window-icon.rgba)" -eq 4096
