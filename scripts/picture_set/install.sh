#!/usr/bin/env bash
# Installs what scripts/picture_set/generate.py needs: Pillow and exactly the font packages whose faces it
# lists in FONT_CANDIDATES, with fonts-dseg for the segment displays. The pictures depend on the font set:
# bench/pictures is remade the same only with all of these.
set -euo pipefail
exec bash "$(dirname "$0")/../install_packages.sh" python3 python3-pil \
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-noto-mono fonts-freefont-ttf \
  fonts-roboto-unhinted fonts-open-sans fonts-lato fonts-cantarell fonts-croscore fonts-crosextra-carlito \
  fonts-hack fonts-inconsolata fonts-jetbrains-mono fonts-dseg
