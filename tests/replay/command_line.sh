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

# The steps that act on the drive from outside, each malformed once.
while IFS='|' read -r step message; do
  printf 'wait 1\n%s\n' "$step" >"$work/outside.txt"
  "$replay" --out "$work" "$work/outside.txt" 2>"$work/err"
  rc=$?
  [ $rc -eq 2 ] || fail "\"$step\": exit $rc, not 2"
  grep -qF "line 2: $message" "$work/err" || fail "\"$step\": $(cat "$work/err")"
done <<'STEPS'
drive play 00:61:00 75|drive play takes a start (MM:SS:FF or a frame) and a number of frames
drive play 00:02:75 75|drive play takes a start (MM:SS:FF or a frame) and a number of frames
drive play 150|drive play takes a start (MM:SS:FF or a frame) and a number of frames
drive play 150 -5|drive play takes a start (MM:SS:FF or a frame) and a number of frames
drive fail many|drive fail takes a number of calls
drive stop now|drive stop takes nothing
drive eject|drive takes play, stop, pause, resume, fail or ok
drive|drive takes play, stop, pause, resume, fail or ok
service restart|service restart takes one disc
service stop demo|service restart takes one disc
STEPS
[ ! -e "$work/replay.log" ] || fail "a bad outside step: something ran"

# An outside step's line in the log, and the window's titles beside it.
printf 'wait 0.5\ndrive play 00:02:00 75\nwait 1\ndrive stop\nwait 0.5\n' >"$work/outside.txt"
"$replay" --out "$work" --disc tracks:5 "$work/outside.txt" || fail "outside steps: exit $?"
grep -q ' outside play done$' "$work/replay.log" || fail "no outside play in the log"
grep -q ' outside stop done$' "$work/replay.log" || fail "no outside stop in the log"
grep -qx 'KESP – track 1' "$work/titles.log" || fail "titles: $(cat "$work/titles.log")"
rm -f "$work/replay.log"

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

# A comment is a line of its own; after a step, "#" is one more word.
printf 'wait 1\nmove 275 230  # over Play\n' >"$work/trailing.txt"
"$replay" --out "$work" "$work/trailing.txt" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "trailing comment: exit $rc, not 2"
grep -q 'line 2: move takes' "$work/err" || fail "trailing comment: $(cat "$work/err")"
printf 'key # 3\n' >"$work/twokeys.txt"
"$replay" --out "$work" "$work/twokeys.txt" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "two keys: exit $rc, not 2"
grep -q 'line 1: key takes one key' "$work/err" || fail "two keys: $(cat "$work/err")"

printf 'wait 0.5\n  # the pointer over Play\nmove 275 230\nwait 0.5\nshot panel\n' >"$work/good.txt"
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
