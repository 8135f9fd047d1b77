#!/usr/bin/env bash
# Installs what a configuration needs and builds it. Usage: scripts/build.sh [PRESET] [CMAKE-ARGUMENT...]
# PRESET is one of CMakePresets.json (default dev: the worker, tests and benchmarks in build/); further
# arguments go to cmake when it configures, and CMAKE_BUILD_TARGETS="a b" builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
shift || true

# The package groups of scripts/install_dependencies.sh that each preset needs.
case $preset in
  run) groups=(run) ;;
  dev | asan) groups=(test) ;;
  tesseract) groups=(test tesseract) ;;
  fuzz) groups=(run fuzz) ;;
  package) groups=(run package) ;;
  *) echo "build.sh: no preset '$preset' (see CMakePresets.json)" >&2; exit 2 ;;
esac
bash scripts/install_dependencies.sh "${groups[@]}"

cmake --preset "$preset" "$@" >/dev/null
targets=()
for target in ${CMAKE_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
