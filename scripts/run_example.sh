#!/usr/bin/env bash
# Builds the worker and sends it the bundled example picture, as a host would; prints the response line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build >/dev/null
picture=${1:-examples/pictures/clock.png}
printf '{"png":"%s"}\n' "$(base64 -w0 "$picture")" | build/app/time-region-reader
