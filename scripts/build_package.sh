#!/usr/bin/env bash
# Builds the Debian package of the worker into out/, from build-package/. Prints the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-package

# The package holds only the worker, so the package preset leaves tests and benchmarks out.
bash scripts/build.sh package >/dev/null
rm -rf "$build_dir/cpack"
if ! (cd "$build_dir" && cpack -G DEB -B "$PWD/cpack" >cpack.log 2>&1); then
  cat "$build_dir/cpack.log" >&2
  exit 1
fi
packages=("$build_dir"/cpack/time-region-reader_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "cpack made no single package" >&2; exit 1; }
mkdir -p out
cp "${packages[0]}" out/
echo "out/$(basename "${packages[0]}")"
