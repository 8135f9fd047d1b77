#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test and check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh dev
ctest --preset dev --parallel "$(nproc)"
# No include from a lower folder into a higher one, and clang-tidy clean over build/'s sources.
bash scripts/lint.sh
# The same tests again with AddressSanitizer, UndefinedBehaviorSanitizer and leak detection: any report fails.
bash scripts/test_sanitized.sh
# Each fuzz target for about a minute, all at once, from the seeds in fuzz/corpus/.
bash scripts/fuzz.sh 60
