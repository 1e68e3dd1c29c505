#!/usr/bin/env bash
# Renders the program's icon drawings into the PNG sizes of the hicolor theme:
# quenbar-small.svg for 16 and 32 pixels, quenbar.svg from 48 up. Run after
# changing a drawing and commit the PNGs (the build embeds and installs them).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 32; do
  rsvg-convert -w "$size" -h "$size" quenbar-small.svg -o "quenbar-$size.png"
done
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quenbar.svg -o "quenbar-$size.png"
done
