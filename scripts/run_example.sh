#!/usr/bin/env bash
# Builds the worker and sends it the bundled example picture, as a host would; prints the response line.
set -euo pipefail
cd "$(dirname "$0")/.."
# A new build folder gets the worker alone, which needs the fewest packages; one already configured (by
# scripts/test.sh, say) keeps its tests and benchmarks.
options=()
[[ -f build/CMakeCache.txt ]] || options=(-DTRR_BUILD_TESTS=OFF -DTRR_BUILD_BENCHMARKS=OFF)
bash scripts/build.sh build "${options[@]}" >/dev/null
picture=${1:-examples/pictures/clock.png}
printf '{"png":"%s"}\n' "$(base64 -w0 "$picture")" | build/app/time-region-reader
