#!/usr/bin/env bash
# Usage: check_package.sh BUILD_DIR SOURCE_DIR GROFF RECOGNIZER
# Makes the Debian package of BUILD_DIR in a temporary folder and checks what it holds and depends on, and
# that the manual page formats without a warning.
set -euo pipefail
build_dir=$1
source_dir=$2
groff=$3
recognizer=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

(cd "$build_dir" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
packages=("$work"/cpack/time-region-reader_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "FAILED: cpack made no single package"; exit 1; }
package=${packages[0]}

# Each dependency by package name, without its version.
depends=$(dpkg-deb --field "$package" Depends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//')
# The libraries come from dpkg-shlibdeps, so their presence shows it ran. The clock-text network is built
# into the worker, which then needs no Tesseract at all; the Tesseract adapter's model is data, named by hand.
if [[ $recognizer == tesseract ]]; then
  needs=(tesseract-ocr-eng libtesseract5 liblept5 libc6)
  needs_not=()
else
  needs=(liblept5 libc6)
  needs_not=(tesseract-ocr-eng libtesseract5)
fi
for needed in "${needs[@]}"; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(dpkg-deb --field "$package" Depends)"
done
for unneeded in "${needs_not[@]}"; do
  ! grep -qx "$unneeded" <<<"$depends" || fail "Depends names $unneeded: $(dpkg-deb --field "$package" Depends)"
done

contents=$(dpkg-deb --contents "$package" | awk '{print $6}')
for path in ./usr/bin/time-region-reader ./usr/share/man/man1/time-region-reader.1.gz \
            ./usr/share/doc/time-region-reader/examples/python_host.py \
            ./usr/share/doc/time-region-reader/examples/node_host.js; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done

dpkg-deb --extract "$package" "$work/root"
if ! cmp -s <(gzip -dc "$work/root/usr/share/man/man1/time-region-reader.1.gz") \
            "$source_dir/docs/time-region-reader.1"; then
  fail "the packaged manual page differs from docs/time-region-reader.1"
fi
if readelf --section-headers "$work/root/usr/bin/time-region-reader" | grep -q "\.debug_info"; then
  fail "the packaged worker still carries its debug information"
fi
warnings=$(LC_ALL=C.UTF-8 "$groff" -k -man -ww -z -Tutf8 "$source_dir/docs/time-region-reader.1" 2>&1)
[[ -z "$warnings" ]] || fail "the manual page formats with warnings: $warnings"

# The packaged worker answers a request as the built one does.
request=$(printf '{"png":"%s"}' "$(base64 -w0 "$source_dir/examples/pictures/clock.png")")
response=$("$work/root/usr/bin/time-region-reader" <<<"$request")
[[ "$response" == '{"candidates":[{"text":"12:34","confidence":'* ]] || fail "the packaged worker answered $response"

if [[ $failures -ne 0 ]]; then
  exit 1
fi
echo "the package holds the worker, its manual page and the examples, and depends on what the worker needs"
