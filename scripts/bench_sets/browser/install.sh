#!/usr/bin/env bash
# Installs what rendering bench/sets/browser needs and nothing that the worker or training needs: Debian's
# chromium, the held-out font packages of bench/held_out_fonts.txt, and playwright-core from npm (pinned by
# package-lock.json) to drive that chromium. Quick when all are there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)

packages=(chromium python3 python3-pil)
# Node may come from elsewhere; Debian's is installed only when none is on PATH.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
while IFS=$'\t' read -r family package; do
  [[ -z "$family" || "$family" == \#* ]] && continue
  packages+=("$package")
done <"$repo/bench/held_out_fonts.txt"

bash "$repo/scripts/install_packages.sh" "${packages[@]}"

if [[ ! -d "$here/node_modules/playwright-core" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
/usr/bin/python3 "$here/check_fonts.py"
