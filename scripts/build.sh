#!/usr/bin/env bash
# Installs what is missing and builds into build/ (or the folder given as the first argument); further
# arguments go to cmake. Tests and benchmarks are built unless turned off there or in the folder's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true

# The value that configuring gives a cache variable: its last -D among the arguments, else the folder's cache.
setting() {
  local name=$1 value=$2 cached arg
  if [[ -f $build_dir/CMakeCache.txt ]]; then
    cached=$(sed -n "s/^$name:[A-Z]*=//p" "$build_dir/CMakeCache.txt" | tail -n 1)
    value=${cached:-$value}
  fi
  for arg in "${cmake_args[@]}"; do
    if [[ $arg =~ ^-D$name(:[A-Z]+)?=(.*)$ ]]; then
      value=${BASH_REMATCH[2]}
    fi
  done
  echo "$value"
}
cmake_args=("$@")
# Only what this configuration needs is installed: a build of the worker alone needs no test library.
groups=(run)
if [[ ! $(setting TRR_BUILD_TESTS ON | tr '[:lower:]' '[:upper:]') =~ ^(OFF|0|NO|FALSE|N|IGNORE)$ ]]; then
  groups+=(test)
fi
[[ $(setting TRR_RECOGNIZER clocknet) != tesseract ]] || groups+=(tesseract)
bash scripts/install_dependencies.sh "${groups[@]}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
