#!/usr/bin/env bash
# The checks that read the code rather than run it: the folders' layering (scripts/check_layers.py) and
# clang-tidy (.clang-tidy) over every source of our own in the dev build's compilation database. Any finding
# fails. Usage: scripts/lint.sh (after scripts/build.sh dev)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh lint
/usr/bin/python3 scripts/check_layers.py
[[ -f build/compile_commands.json ]] || { echo "lint.sh: build/ is not configured; run scripts/build.sh dev" >&2; exit 2; }
sources="$PWD/(app|worker|clock_reading|clock_text|engines|imaging|platform)/"
log=build/clang-tidy.log
if ! run-clang-tidy -quiet -j "$(nproc)" -p build "$sources" >"$log" 2>&1 || grep -q -E '(warning|error):' "$log"; then
  grep -E -A3 '(warning|error):' "$log" | head -n 200
  echo "clang-tidy: findings above (all of them in $log)" >&2
  exit 1
fi
echo "lint: layers and clang-tidy clean"
