#!/usr/bin/env bash
# Builds the worker alone (build-run/) and sends it the bundled example picture, as a host would; prints the
# response line. Usage: scripts/run_example.sh [PICTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh run >/dev/null
picture=${1:-examples/pictures/clock.png}
printf '{"png":"%s"}\n' "$(base64 -w0 "$picture")" | build-run/app/time-region-reader
