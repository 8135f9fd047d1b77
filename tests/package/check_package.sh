#!/usr/bin/env bash
# Usage: check_package.sh BUILD_DIR SOURCE_DIR GROFF RECOGNIZER
# Makes the Debian package of BUILD_DIR in a temporary folder and checks what it holds and depends on, and
# that the manual pages format without a warning.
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
# The inspection tool traces our own recognizer, so it comes only with the worker that runs it.
if [[ $recognizer == tesseract ]]; then
  needs=(tesseract-ocr-eng libtesseract5 liblept5 libc6)
  needs_not=()
  programs=(time-region-reader)
  programs_not=(time-region-reader-inspect)
else
  needs=(liblept5 libc6)
  needs_not=(tesseract-ocr-eng libtesseract5)
  programs=(time-region-reader time-region-reader-inspect)
  programs_not=()
fi
for needed in "${needs[@]}"; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(dpkg-deb --field "$package" Depends)"
done
for unneeded in "${needs_not[@]}"; do
  ! grep -qx "$unneeded" <<<"$depends" || fail "Depends names $unneeded: $(dpkg-deb --field "$package" Depends)"
done

contents=$(dpkg-deb --contents "$package" | awk '{print $6}')
for path in ./usr/share/doc/time-region-reader/examples/python_host.py \
            ./usr/share/doc/time-region-reader/examples/node_host.js; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
for program in "${programs_not[@]}"; do
  ! grep -q "/$program\b" <<<"$contents" || fail "the package holds $program"
done

dpkg-deb --extract "$package" "$work/root"
for program in "${programs[@]}"; do
  for path in "./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"; do
    grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
  done
  [[ -f "$work/root/usr/share/man/man1/$program.1.gz" ]] || continue
  if ! cmp -s <(gzip -dc "$work/root/usr/share/man/man1/$program.1.gz") "$source_dir/docs/$program.1"; then
    fail "the packaged manual page differs from docs/$program.1"
  fi
  if readelf --section-headers "$work/root/usr/bin/$program" | grep -q "\.debug_info"; then
    fail "the packaged $program still carries its debug information"
  fi
  warnings=$(LC_ALL=C.UTF-8 "$groff" -k -man -ww -z -Tutf8 "$source_dir/docs/$program.1" 2>&1)
  [[ -z "$warnings" ]] || fail "the manual page of $program formats with warnings: $warnings"
done

# The packaged worker answers a request as the built one does.
request=$(printf '{"png":"%s"}' "$(base64 -w0 "$source_dir/examples/pictures/clock.png")")
response=$("$work/root/usr/bin/time-region-reader" <<<"$request")
[[ "$response" == '{"candidates":[{"text":"12:34","confidence":'* ]] || fail "the packaged worker answered $response"

# The packaged inspection tool shows that same response and writes its picture.
if [[ " ${programs[*]} " == *" time-region-reader-inspect "* ]]; then
  shown=$("$work/root/usr/bin/time-region-reader-inspect" --out "$work/inspect" "$source_dir/examples/pictures/clock.png") ||
    fail "the packaged inspection tool failed on examples/pictures/clock.png"
  grep -qxF "  response: $response" <<<"$shown" || fail "the packaged inspection tool showed: $shown"
  [[ -s "$work/inspect/clock.inspect.png" ]] || fail "the packaged inspection tool wrote no picture"
fi

if [[ $failures -ne 0 ]]; then
  exit 1
fi
echo "the package holds ${programs[*]}, their manual pages and the examples, and depends on what they need"
