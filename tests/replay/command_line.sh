#!/usr/bin/env bash
# kesp-replay's command line: a bad script line is reported with its number
# and exit code 2 before anything runs; bad options give exit code 2; a good
# run writes its log and ends with the player's exit code.
set -u
replay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf 'wait 1\nkey P\nfrobnicate 3\nshot x\n' >"$work/bad.txt"
"$replay" --out "$work" "$work/bad.txt" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "bad script: exit $rc, not 2"
grep -q 'line 3: unknown step "frobnicate"' "$work/err" || fail "bad script: $(cat "$work/err")"
[ ! -e "$work/replay.log" ] || fail "bad script: something ran"

# Disc names are read as mscdex reads them: a trailing comma and a disc longer
# than 99 minutes are refused here too.
for args in "--disc" "--time 25:00:00 $work/bad.txt" "--disc tracks:0 $work/bad.txt" \
            "--disc tracks:10,20, $work/bad.txt" "--disc tracks:6000 $work/bad.txt" \
            "--frob $work/bad.txt" "--out $work/nowhere $work/bad.txt" ""; do
  # shellcheck disable=SC2086
  "$replay" $args >/dev/null 2>&1
  rc=$?
  [ $rc -eq 2 ] || fail "kesp-replay $args: exit $rc, not 2"
done

printf 'wait 0.5\nmove 275 230  # over Play\nwait 0.5\nshot panel\n' >"$work/good.txt"
"$replay" --out "$work" --time 09:30:00 "$work/good.txt" || fail "good script: exit $?"
[ -s "$work/panel.png" ] && [ -s "$work/panel.pgm" ] || fail "no shot written"
grep -q ' end 0$' "$work/replay.log" || fail "no end line in the log"
grep -q ' pointer hand$' "$work/replay.log" || fail "no hand pointer in the log"
grep -qx 'screen' "$work/replay.log" || fail "no screen in the log"

# The script from standard input, and kesp's own arguments after --.
printf 'wait 0.1\n' | "$replay" --out "$work" - -- /? >/dev/null 2>&1 || fail "stdin script: exit $?"
grep -q 'Usege:  KESP \[options\]' "$work/replay.log" || fail "-- /? did not reach kesp"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
