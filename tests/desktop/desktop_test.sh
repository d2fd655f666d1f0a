#!/usr/bin/env bash
# The launcher's menu entry passes desktop-file-validate, and the committed
# icons are exactly what kesp-icon draws.
# Usage: desktop_test.sh SOURCE-DIR KESP-ICON
set -uo pipefail
src=$1
icon=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v desktop-file-validate >/dev/null || { echo "FAIL: desktop-file-validate is missing"; exit 1; }
out=$(desktop-file-validate "$src/desktop/kesp.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -qx "Categories=AudioVideo;Audio;Player;" "$src/desktop/kesp.desktop" || fail "categories"
grep -qx "MimeType=x-content/audio-cdda;" "$src/desktop/kesp.desktop" || fail "mime type"

"$icon" "$work" || fail "kesp-icon failed"
for f in kesp-48.png kesp-128.png kesp-256.png kesp.svg; do
  cmp -s "$work/$f" "$src/desktop/icons/$f" ||
    fail "desktop/icons/$f is not what kesp-icon draws now (run: build/kesp-icon desktop/icons)"
done
for size in 48 128 256; do
  got=$(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
        "$src/desktop/icons/kesp-$size.png")
  [ "$got" = "$size $size" ] || fail "kesp-$size.png is $got"
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
