#!/bin/bash
# kesp-draw's numeral and clock operations: one clock update at 13:05:09 draws
# the same pixels as its three numerals and two styled colon lines drawn one
# by one, and a time of day that is no time is refused with status 1.
set -euo pipefail
draw="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'clock 13:05:09.20\n' | "$draw" - --pgm "$work/clock.pgm"
cat > "$work/parts.ops" <<'OPS'
numeral 11 555 5 4 5 1 0
numeral 11 580 5 4 5 5 1
numeral 11 605 5 4 5 9 1
line 575 3 575 19 10 0x0C70
line 600 3 600 19 10 0x0C70
OPS
"$draw" "$work/parts.ops" --pgm "$work/parts.pgm"
cmp "$work/clock.pgm" "$work/parts.pgm"
# Something was drawn at all: the hour cell's background.
if cmp -s "$work/clock.pgm" <(printf 'unview\n' | "$draw" - --pgm /dev/stdout); then
  echo "the clock drew nothing"; exit 1
fi
for bad in 24:00:00 12:60:00 noon 1:2; do
  if printf 'clock %s\n' "$bad" | "$draw" - --pgm /dev/null 2>"$work/err"; then
    echo "clock $bad was accepted"; exit 1
  fi
  grep -q "stdin:1: clock:" "$work/err"
done
echo "kesp-draw numeral and clock: ok"
