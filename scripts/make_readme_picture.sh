#!/usr/bin/env bash
# Regenerates docs/inspected_example.png, the bundled media-bar example (examples/pictures/media_bar.png, made
# by scripts/make_example_pictures.py) as time-region-reader-inspect draws it, and prints what the tool prints
# of it. Builds the tool first, as scripts/run_example.sh builds the worker.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh run >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-run/app/time-region-reader-inspect --out "$work" examples/pictures/media_bar.png |
  sed "s|^  annotated picture: .*|  annotated picture: docs/inspected_example.png|"
cp "$work/media_bar.inspect.png" docs/inspected_example.png
