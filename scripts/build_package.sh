#!/usr/bin/env bash
# Builds the Debian package of the worker into out/. The build folder is build-package/, or the one given as
# the first argument. Prints the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-package}

bash scripts/install_dependencies.sh run package
# The package holds only the worker, so tests and benchmarks are left out of this build.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRR_BUILD_TESTS=OFF \
  -DTRR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" >/dev/null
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
