#!/usr/bin/env bash
# Builds the libraries, the worker and every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the tests, with leak detection on. Any sanitizer report fails the run, even one from
# a worker process that a test drives through pipes: reports go to files, which are checked at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-asan

# The asan preset builds with gcc, the compiler of the dev build, so that both compute the same
# floating-point results and differ only by the sanitizers.
bash scripts/build.sh asan

reports=$PWD/$build_dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# Leptonica, Tesseract and the libraries under them are not built with the sanitizers; the suppressions
# name only leaks inside them.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:log_path=$reports/asan
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer_suppressions/leaks.txt:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan

status=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600 || status=1
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:"
  for report in "$reports"/*; do
    echo "== $report"
    head -n 60 "$report"
  done
  status=1
fi
exit $status
