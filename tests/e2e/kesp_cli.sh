#!/usr/bin/env bash
# kesp's command line against a real mscdex service: play a track, play past
# the last track, stop, no service at all, stop with the tray open, and a disc
# whose lowest track is 2.
# Usage: kesp_cli.sh KESP MSCDEX
set -uo pipefail

kesp=$1
mscdex=$2
work=$(mktemp -d)
export KESP_MSCDEX_SOCKET=$work/mscdex.sock
export NO_COLOR=1
service=

cleanup() {
  if [ -n "$service" ] && kill -0 "$service" 2>/dev/null; then
    "$mscdex" unload >/dev/null 2>&1
    sleep 0.2
    kill "$service" 2>/dev/null
    wait "$service" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs kesp with the given arguments; its output lands in $work/out.
run_kesp() {
  "$kesp" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ $rc -eq 0 ] || fail "kesp $* exited with $rc"
  [ -s "$work/err" ] && fail "kesp $* wrote to stderr: $(cat "$work/err")"
  if grep -q $'\x1b' "$work/out"; then fail "kesp $* wrote escape sequences with NO_COLOR set"; fi
}

expect_line() {  # expect_line TEXT: an exact line of the last output
  grep -qxF -- "$1" "$work/out" || { fail "no line \"$1\" in:"; cat "$work/out"; }
}

expect_status() {  # expect_status PATTERN: mscdex status matches the extended regex
  local s
  s=$("$mscdex" status 2>&1)
  grep -qE -- "$1" <<<"$s" || fail "status \"$s\" does not match /$1/"
}

# No service listening: the extension is missing, whatever the command.
for args in "5" "/?" ""; do
  # shellcheck disable=SC2086
  run_kesp $args
  expect_line "please run MSCDEX.EXE first."
done

"$mscdex" --foreground --audio null >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 600); do
  "$mscdex" status >/dev/null 2>&1 && break
  sleep 0.1
done
"$mscdex" status >/dev/null 2>&1 || { fail "mscdex did not come up: $(cat "$work/service.log")"; exit 1; }

run_kesp 5
expect_line "                           Now playing NO. 5  song!"
grep -qF "please run MSCDEX.EXE first." "$work/out" && fail "kesp 5 said the service is missing"
expect_status "playing, track 5 "

run_kesp 99
last=$(sed -n 's/^ *Now playing NO\. \([0-9]*\)  song!$/\1/p' "$work/out")
[ -n "$last" ] || { fail "kesp 99 names no track"; cat "$work/out"; }
[ -n "$last" ] && expect_status "playing, track $last "

# Without a display the panel cannot open: the VGA message, and the disc
# plays on untouched.
DISPLAY= WAYLAND_DISPLAY= run_kesp /P
expect_line "You must use a VGA color monitor."
[ -n "$last" ] && expect_status "playing, track $last "

run_kesp /S
expect_line "          Good Luck to you !"
expect_status "stopped"

"$mscdex" eject >/dev/null 2>&1 || fail "mscdex eject failed"
run_kesp /s
expect_line "                             NO CD-disc in CD-ROM!"

# A disc whose lowest track is 2: its table of contents is read from track 2,
# and the tracks play at their own numbers.
truncate -s $((2352 * 75 * 9)) "$work/from2.bin"
cat > "$work/from2.cue" <<'CUE'
FILE "from2.bin" BINARY
  TRACK 02 AUDIO
    INDEX 01 00:00:00
  TRACK 03 AUDIO
    INDEX 01 00:03:00
  TRACK 04 AUDIO
    INDEX 01 00:06:00
CUE
"$mscdex" load "$work/from2.cue" >/dev/null 2>&1 || fail "mscdex load of a sheet from track 2 failed"
run_kesp 3
expect_line "                           Now playing NO. 3  song!"
expect_status "playing, track 3 "
run_kesp 99
expect_line "                           Now playing NO. 4  song!"
expect_status "playing, track 4 "

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
