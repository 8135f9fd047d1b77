#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the worker need. Quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libleptonica-dev libtesseract-dev tesseract-ocr-eng libsimdjson-dev libicu-dev zlib1g-dev libeigen3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-tidy
  python3 python3-pil fonts-dejavu-core fonts-liberation2 fonts-noto-mono
  tesseract-ocr
  fonts-dejavu-extra fonts-freefont-ttf fonts-roboto-unhinted fonts-open-sans fonts-lato fonts-cantarell
  fonts-croscore fonts-crosextra-carlito fonts-hack fonts-inconsolata fonts-jetbrains-mono fonts-dseg
  groff-base
)
# The Node.js host example is tested with node; one that is already on PATH, from wherever, will do.
if ! command -v node >/dev/null; then
  packages+=(nodejs)
fi
if [[ -n "${TRR_EXTRA_PACKAGES:-}" ]]; then
  read -r -a extra <<<"$TRR_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
