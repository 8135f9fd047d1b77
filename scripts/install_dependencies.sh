#!/usr/bin/env bash
# Installs the Debian packages of the named groups (default: run) that are missing; quick when all are there.
# Usage: scripts/install_dependencies.sh [GROUP...]
#   run        build the worker (tests and benchmarks off) and run it
#   test       everything scripts/test.sh needs: the tests, the sanitized build, the fuzzers, the package test
#   bench      the benchmarks in bench/, the accuracy benchmark with the tesseract CLI among them
#   fixtures   the generators of the committed test pictures (Pillow and the fonts they draw with)
#   lint       clang-tidy and clang-format, which read .clang-tidy and .clang-format
#   package    what cpack needs to make the Debian package (scripts/build_package.sh)
#   fuzz       clang and its libFuzzer and sanitizer runtimes, ICU (scripts/fuzz.sh)
#   tesseract  the Tesseract adapter's library and English model (-DTRR_RECOGNIZER=tesseract)
# The picture-set generator has its own: scripts/picture_set/install.sh.
# TRR_EXTRA_PACKAGES adds packages of your own, separated by blanks. Missing packages are installed by
# scripts/install_packages.sh.
set -euo pipefail

packages_of() {
  case $1 in
    run) echo g++ cmake ninja-build pkg-config libleptonica-dev libsimdjson-dev libeigen3-dev ;;
    package) echo file dpkg-dev ;;
    fuzz) echo clang libclang-rt-14-dev libicu-dev ;;
    tesseract) echo libtesseract-dev tesseract-ocr-eng ;;
    # GoogleTest, ICU for the cross-check of the clock filter, zlib for the hostile pictures, Python and
    # Node.js for the host examples, groff for the manual page; the Tesseract adapter is tested whenever it
    # is installed, so it is installed here.
    test)
      echo libgtest-dev libgmock-dev libicu-dev zlib1g-dev python3 groff-base
      # The training generator's font-list test, which imports the generator (Pillow, NumPy, fontTools).
      echo python3-pil python3-numpy python3-fonttools fonts-dejavu-core
      packages_of run; packages_of package; packages_of fuzz; packages_of tesseract; packages_of lint
      # Node.js for the host example; one already on PATH, from wherever, will do.
      command -v node >/dev/null || echo nodejs
      ;;
    bench) echo tesseract-ocr python3; packages_of run; packages_of tesseract ;;
    fixtures) echo python3 python3-pil fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito \
                   fonts-roboto-unhinted fonts-dseg ;;
    # clang-tidy reads the sources as clang compiles them: the Tesseract engine includes OpenMP's header.
    lint) echo clang-tidy clang-format libomp-14-dev ;;
    *) echo "install_dependencies.sh: no group '$1' (see the top of the script)" >&2; return 1 ;;
  esac
}

groups=("$@")
[[ ${#groups[@]} -gt 0 ]] || groups=(run)
packages=()
for group in "${groups[@]}"; do
  listed=$(packages_of "$group" | tr "\n" " ")
  read -r -a group_packages <<<"$listed"
  packages+=("${group_packages[@]}")
done
if [[ -n "${TRR_EXTRA_PACKAGES:-}" ]]; then
  read -r -a extra <<<"$TRR_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

exec bash "$(dirname "$0")/install_packages.sh" "${packages[@]}"
