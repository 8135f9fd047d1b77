#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing, without their recommendations, through sudo
# when not root. Quick when all are there. The install scripts of this project share it.
# Usage: scripts/install_packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in $(printf '%s\n' "$@" | sort -u); do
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
