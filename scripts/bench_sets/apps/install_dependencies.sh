#!/usr/bin/env bash
# Installs the Debian packages that generate.py runs: the X server, the programs it screenshots, the tools
# it drives them with, and the font packages whose families it names. Quick when all are there.
set -euo pipefail

packages=(
  xvfb x11-apps xterm rxvt-unicode dclock tty-clock figlet toilet faketime mpv ffmpeg
  python3 python3-numpy python3-pil python3-xlib python3-gi gir1.2-gtk-3.0 adwaita-icon-theme python3-pyqt5
  xfonts-base xfonts-75dpi xfonts-100dpi xfonts-terminus
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-hack fonts-jetbrains-mono fonts-inconsolata
  fonts-cantarell fonts-noto-core fonts-firacode fonts-go fonts-mononoki fonts-anonymous-pro fonts-league-mono
  fonts-agave fonts-fantasque-sans fonts-clear-sans fonts-cabin fonts-karla fonts-3270 fonts-comfortaa fonts-b612
)

exec bash "$(dirname "$0")/../../install_packages.sh" "${packages[@]}"
