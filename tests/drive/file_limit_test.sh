#!/usr/bin/env bash
# A WAVE output under a file size limit, started from a shell as a user would
# (`ulimit -f`): the limit is an error the service reports, never a signal
# that kills it and leaves its socket behind. The limit met while the disc
# plays is the drive tests' (they start a play over the socket).
set -u
mscdex=$(realpath "$1")
dir=$(mktemp -d /tmp/kesp-limit-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock
fail() { echo "FAIL: $*"; "$mscdex" unload >/dev/null 2>&1; exit 1; }

# Not even the header fits: the start fails with the reason, resident or not.
for mode in --foreground ""; do
  err=$( (ulimit -f 0; exec "$mscdex" $mode --audio wav:"$dir/out.wav" --tracks 5) 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 1 ] || fail "start ${mode:-resident} under ulimit -f 0 exited $rc (${err})"
  # The resident start adds that the service did not start.
  [ "${err%%$'\n'*}" = "mscdex: cannot write $dir/out.wav: File too large" ] || fail "start ${mode:-resident}: $err"
  [ -e "$KESP_MSCDEX_SOCKET" ] && fail "socket file left after the refused start (${mode:-resident})"
done

# A limit the header fits under: the service starts and answers.
out=$( (ulimit -f 1; exec "$mscdex" --audio wav:"$dir/out.wav" --tracks 5) 2>&1) || fail "start under ulimit -f 1: $out"
"$mscdex" status | grep -q "tone test disc, 1 track in drive D:, tray closed, stopped" || fail "no status"
"$mscdex" unload >/dev/null || fail "unload"
for _ in $(seq 1200); do [ -e "$KESP_MSCDEX_SOCKET" ] || break; sleep 0.05; done
[ -e "$KESP_MSCDEX_SOCKET" ] && fail "socket left after unload"
[ "$(stat -c %s "$dir/out.wav")" -eq 44 ] || fail "the WAVE file is not a header alone"
echo ok
