#!/usr/bin/env bash
# Renders the icon's PNG sizes (packaging/icons/SIZE.png) from its drawing, packaging/kestran.svg.
# Run it after changing the drawing, and commit the PNGs: the build does not render them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps icons
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" packaging/kestran.svg -o "packaging/icons/$size.png"
done
