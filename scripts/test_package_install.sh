#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root and sends the installed worker real requests there:
# shows that the package's dependencies bring everything the worker needs. Takes a package file as the first
# argument, or builds one with scripts/build_package.sh.
#
# Opt-in, not part of CI: it needs root, reaches the Debian mirror that apt uses here, and takes a minute or
# two. The root is made with debootstrap in a temporary folder and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

if [[ $(id -u) -ne 0 ]]; then
  echo "test_package_install.sh must run as root (debootstrap and chroot)" >&2
  exit 1
fi
if [[ $# -ge 1 ]]; then
  package=$(realpath "$1")
else
  package=$(realpath "$(bash scripts/build_package.sh | tail -n 1)")
fi
[[ -f "$package" ]] || { echo "no package at $package" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

# The Debian mirror that apt is configured with: the first one serving bookworm, in either source format.
debian_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] || continue
    awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                       if ($(i + 1) == "bookworm") { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; bookworm = 0; deb = 0; enabled = 1
           for (n = 1; n <= NF; n++) {
             words = split($n, word, /[ \t]+/)
             if (word[1] == "URIs:") uri = word[2]
             if (word[1] == "Enabled:" && word[2] == "no") enabled = 0
             for (w = 2; w <= words; w++) {
               if (word[1] == "Suites:" && word[w] == "bookworm") bookworm = 1
               if (word[1] == "Types:" && word[w] == "deb") deb = 1
             }
           }
           if (uri != "" && bookworm && deb && enabled) { print uri; exit } }' "$file"
  done
}
mirror=$(debian_mirror | head -n 1)
[[ -n "$mirror" ]] || { echo "found no Debian mirror for bookworm in /etc/apt" >&2; exit 1; }

root=$(mktemp -d /tmp/trr-package-root.XXXXXX)
chmod 755 "$root"  # apt in the root downloads as its own user, which must be able to get in
log=$(mktemp /tmp/trr-package-log.XXXXXX)
cleanup() {
  if mountpoint -q "$root/proc"; then
    umount "$root/proc"
  fi
  rm -rf --one-file-system "$root"
  rm -f "$log"
}
trap cleanup EXIT

echo "Bootstrapping Debian 12 from $mirror"
quietly() { "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }; }
quietly debootstrap --variant=minbase bookworm "$root" "$mirror"
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"

echo "Installing $(basename "$package")"
cp "$package" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
quietly in_root apt-get update
quietly in_root apt-get install -y --no-install-recommends "/tmp/$(basename "$package")"

failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected $2, got $3"
    failures=$((failures + 1))
  fi
}

# Three requests: the bundled clock picture, a line that holds no JSON, and a picture that is not one.
{
  printf '{"png":"%s"}\n' "$(base64 -w0 examples/pictures/clock.png)"
  printf 'hello\n'
  printf '{"png":"%s"}\n' "$(printf 'not a picture' | base64 -w0)"
} >"$root/tmp/requests"
set +e
in_root /usr/bin/time-region-reader <"$root/tmp/requests" >"$root/tmp/responses" 2>"$root/tmp/errors"
status=$?
set -e
mapfile -t responses <"$root/tmp/responses"
failure='{"candidates":[],"error":"无法读取所选时间区域"}'

check "exit status" 0 "$status"
check "standard error" "" "$(cat "$root/tmp/errors")"
check "response lines" 3 "${#responses[@]}"
check "clock picture" '{"candidates":[{"text":"12:34","confidence":<number>}]}' \
  "$(sed -E 's/"confidence":0\.[0-9]+/"confidence":<number>/' <<<"${responses[0]:-}")"
check "line without JSON" "$failure" "${responses[1]:-}"
check "bytes that are no picture" "$failure" "${responses[2]:-}"
check "manual page installed" yes \
  "$(in_root test -s /usr/share/man/man1/time-region-reader.1.gz && echo yes || echo no)"

# The installed host examples drive the installed worker, with Debian's own Python and Node.js.
quietly in_root apt-get install -y --no-install-recommends python3 nodejs
cp examples/pictures/clock.png "$root/tmp/clock.png"
printf 'not a picture\n' >"$root/tmp/notes.txt"
examples=/usr/share/doc/time-region-reader/examples
expected=$(printf '%s\n' "/tmp/clock.png: 12:34 (<confidence>)" "/tmp/notes.txt: unreadable: 无法读取所选时间区域")
for host in "python3 $examples/python_host.py" "node $examples/node_host.js"; do
  # shellcheck disable=SC2086  # the host command is two words
  output=$(in_root LC_ALL=C.UTF-8 $host /usr/bin/time-region-reader /tmp/clock.png /tmp/notes.txt 2>&1) || true
  check "${host%% *} host example" "$expected" "$(sed -E 's/\([01]\.[0-9]+\)$/(<confidence>)/' <<<"$output")"
done

echo "Took $(($(date +%s) - started)) s"
if [[ $failures -ne 0 ]]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "The package installs into a fresh Debian 12 and its worker answers there."
