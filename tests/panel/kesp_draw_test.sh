#!/usr/bin/env bash
# kesp-draw end to end: operations in, PNG and PGM out, failures reported with
# their line numbers while the rest still runs.
set -u
draw=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}
# The colour number of pixel (x, y) of a kesp-draw PGM (its header is 14 bytes).
pixel() { od -An -tu1 -j $((14 + $3 * 640 + $2)) -N1 "$1" | tr -d ' '; }

cat > "$work/good.ops" <<'OPS'
# comment lines and blank lines are skipped

palette 15 15423
line 0 0 4 1 3 0x8000
fill 10 10 step 5 5 12   # a comment after an operation
box 100 100 110 110 14
view 200 200 300 300 2 14
unview
arc 400 400 20 9 - - 0.4
capture 10 10 15 15 red
put 50 50 red xor
textcolour 4
locate 29 3
print #Q
draw bm500,100 c6 ta90 r10
display off
display on
OPS
"$draw" "$work/good.ops" -o "$work/good.png" --pgm "$work/good.pgm" 2> "$work/good.err"
check "good operations exit 0" test $? -eq 0
check "good operations print nothing" test ! -s "$work/good.err"
check "PGM header" cmp -s <(head -c 14 "$work/good.pgm") <(printf "P5\n640 480\n15\n")
check "PGM size" test "$(stat -c %s "$work/good.pgm")" -eq $((14 + 640 * 480))
check "PNG written" test "$(head -c 8 "$work/good.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a
# IHDR's bit depth and colour type: 4 bits a pixel through a palette.
check "PNG indexed, 4 bits" test "$(od -An -tu1 -j 24 -N 2 "$work/good.png" | tr -s ' ')" = " 4 3"
check "styled line, first pixel" test "$(pixel "$work/good.pgm" 0 0)" = 3
check "styled line, second pixel" test "$(pixel "$work/good.pgm" 1 1)" = 0
check "line (1,0) untouched" test "$(pixel "$work/good.pgm" 1 0)" = 0
check "fill to the step corner" test "$(pixel "$work/good.pgm" 15 15)" = 12
check "box edge" test "$(pixel "$work/good.pgm" 100 105)" = 14
check "viewport frame" test "$(pixel "$work/good.pgm" 199 199)" = 14
check "viewport fill" test "$(pixel "$work/good.pgm" 250 250)" = 2
check "arc top, vertical radius 8" test "$(pixel "$work/good.pgm" 400 392)" = 9
check "xor of the capture" test "$(pixel "$work/good.pgm" 52 52)" = 12
check "text cell background" test "$(pixel "$work/good.pgm" 16 448)" = 0
check "turned drawing string" test "$(pixel "$work/good.pgm" 500 90)" = 6

cat > "$work/bad.ops" <<'OPS'
line 0 0 10 0 3
line 0 1 10 1 16
frobnicate
box 1 2 3
draw r5 c99 r5
put 0 0 nothing pset
view 10 10 10 20 - -
fill 0 5 10 5 7
OPS
"$draw" - --pgm "$work/bad.pgm" < "$work/bad.ops" 2> "$work/bad.err"
check "failures exit 1" test $? -eq 1
for n in 2 3 4 5 6 7; do
  check "line $n reported" grep -q "^kesp-draw: stdin:$n: " "$work/bad.err"
done
check "six failures" test "$(wc -l < "$work/bad.err")" -eq 6
check "line 1 drawn" test "$(pixel "$work/bad.pgm" 10 0)" = 3
check "bad colour draws nothing" test "$(pixel "$work/bad.pgm" 5 1)" = 0
check "operations after failures still run" test "$(pixel "$work/bad.pgm" 10 5)" = 7
check "drawing string keeps what it drew before its error" test "$(pixel "$work/bad.pgm" 15 0)" = 3
check "drawing string stops at its error" test "$(pixel "$work/bad.pgm" 16 0)" = 0

"$draw" "$work/missing.ops" 2> /dev/null
check "missing file exits 2" test $? -eq 2
"$draw" 2> /dev/null
check "no arguments exits 2" test $? -eq 2
"$draw" "$work/good.ops" 2> "$work/none.err"
check "no output named exits 2" test $? -eq 2
check "no output named says so" grep -q "^kesp-draw: nothing to write" "$work/none.err"
version=$("$draw" --version)
check "--version exits 0" test $? -eq 0
check "--version names the program" grep -qE '^kesp-draw \(KESP\) [0-9]+\.[0-9]+' <<< "$version"
exit $fail
