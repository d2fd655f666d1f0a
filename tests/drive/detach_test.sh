#!/usr/bin/env bash
# The resident service as a user starts it: mscdex returns to the shell at
# once, keeps serving in the background, and ends on `mscdex unload`.
set -u
mscdex=$(realpath "$1")
dir=$(mktemp -d /tmp/kesp-detach-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock
fail() { echo "FAIL: $*"; "$mscdex" unload >/dev/null 2>&1; exit 1; }

out=$(timeout 10 "$mscdex" --audio null 2>"$dir/err") || fail "start exited $?: $(cat "$dir/err")"
[ "$out" = "mscdex: demo disc in drive D:, socket $KESP_MSCDEX_SOCKET" ] || fail "announcement: $out"
[ -S "$KESP_MSCDEX_SOCKET" ] || fail "no socket after start"

status=$("$mscdex" status) || fail "status exited $?"
case $status in "mscdex: demo disc in drive D:, tray closed, stopped"*) ;; *) fail "status: $status" ;; esac

# The detached service has left the shell's session and its terminal.
pid=$(fuser "$KESP_MSCDEX_SOCKET" 2>/dev/null | tr -d ' ' || true)
if [ -z "$pid" ]; then pid=$(pgrep -n -f "^$mscdex --audio null$" || true); fi
if [ -n "$pid" ]; then
  [ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$pid" ] || fail "the service is not a session leader"
  [ "$(readlink /proc/"$pid"/fd/1)" = /dev/null ] || fail "stdout not detached"
fi

# A second start on the same socket is refused and says why.
err=$("$mscdex" --audio null 2>&1 >/dev/null) && fail "second start succeeded"
[ "$err" = "mscdex: a drive service is already running on $KESP_MSCDEX_SOCKET; to change its disc: mscdex load IMAGE.cue|demo" ] || fail "second start: $err"

# A bad WAV path: the detaching start reports the failure and exits non-zero.
"$mscdex" unload >/dev/null || fail "unload exited $?"
for _ in $(seq 600); do [ -S "$KESP_MSCDEX_SOCKET" ] || break; sleep 0.1; done
[ -S "$KESP_MSCDEX_SOCKET" ] && fail "socket left after unload"
err=$("$mscdex" --audio wav:/nonexistent-dir/x.wav 2>&1 >/dev/null) && fail "start with a bad wav succeeded"
case $err in *"cannot write /nonexistent-dir/x.wav"*) ;; *) fail "bad wav: $err" ;; esac
[ -S "$KESP_MSCDEX_SOCKET" ] && fail "socket left after a failed start"

# A relative socket path still names the same socket once the service has
# left the shell's directory, so unload removes it.
(
  cd "$dir" || exit 1
  KESP_MSCDEX_SOCKET=rel.sock "$mscdex" --audio null >/dev/null || exit 1
  KESP_MSCDEX_SOCKET=rel.sock "$mscdex" unload >/dev/null || exit 1
  for _ in $(seq 600); do [ -S rel.sock ] || exit 0; sleep 0.1; done
  exit 1
) || fail "a relative socket path is left behind after unload"

# The resident service keeps none of its starter's descriptors: a caller
# reading its output through a pipe on descriptor 3 gets end-of-file as soon
# as the starting mscdex has returned, not at unload.
timeout 5 bash -c '"$1" --audio null --tracks 5 3>&1 >/dev/null 2>&1 | cat' _ "$mscdex"
rc=$?
"$mscdex" unload >/dev/null 2>&1
[ $rc -eq 0 ] || fail "a pipe inherited on descriptor 3 stays open in the service (exit $rc)"

"$mscdex" --version | grep -q '^mscdex (KESP) ' || fail "--version"
"$mscdex" --help | grep -q '^usage: mscdex' || fail "--help"
echo "ok"
