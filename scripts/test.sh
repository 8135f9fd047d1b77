#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# On, whatever an earlier scripts/run_example.sh left in build/'s cache.
bash scripts/build.sh build -DTRR_BUILD_TESTS=ON -DTRR_BUILD_BENCHMARKS=ON
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The same tests again with AddressSanitizer, UndefinedBehaviorSanitizer and leak detection: any report fails.
bash scripts/test_sanitized.sh
# Each fuzz target for about a minute, all at once, from the seeds in fuzz/corpus/.
bash scripts/fuzz.sh 60
