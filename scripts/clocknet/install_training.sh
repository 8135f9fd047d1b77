#!/usr/bin/env bash
# Installs the Debian packages that training and checking the clock-text networks need (not the worker):
# PyTorch and ONNX for training and export, OpenCV for checking the export, fontTools and PIL for the
# generator, and the font packages of training_fonts.txt. Quick when all are there.
set -euo pipefail
cd "$(dirname "$0")"

packages=(python3 python3-numpy python3-torch python3-onnx python3-opencv python3-fonttools python3-pil)
mapfile -t font_packages < <(grep -v '^#' training_fonts.txt | cut -f2 | sort -u)
packages+=("${font_packages[@]}")

exec bash ../install_packages.sh "${packages[@]}"
