#!/usr/bin/env bash
# kesp started from a terminal (a pseudo-terminal, as a user's shell gives it)
# and ended with SIGTERM while its panel is open: it ends through its quit
# path, with the title screen and the information lines, as the window's
# close button does; coloured text on a terminal must not cost the window
# its own signal handling.
# Usage: terminal_signal.sh KESP MSCDEX
set -u
kesp=$1
mscdex=$2
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x /usr/bin/python3 ] ||
  { echo "no Xvfb, xdotool or /usr/bin/python3: skipped"; exit 77; }
work=$(mktemp -d)
chmod 700 "$work"
xvfb=
cleanup() {
  KESP_MSCDEX_SOCKET=$work/mscdex.sock "$mscdex" unload >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display") KESP_MSCDEX_SOCKET=$work/mscdex.sock SDL_AUDIODRIVER=dummy TERM=xterm
unset NO_COLOR
"$mscdex" --audio null >/dev/null 2>&1 || { echo "FAIL: mscdex did not start"; exit 1; }

# kesp on a pseudo-terminal of its own (Python's pty module): once its window
# shows, SIGTERM; then everything it wrote on the terminal is kept.
/usr/bin/python3 - "$kesp" "$work/typescript" <<'PY'
import os, pty, signal, subprocess, sys, time
kesp, out = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execv(kesp, [kesp])
deadline = time.time() + 60
while time.time() < deadline:
    if subprocess.run(["xdotool", "search", "--name", "^KESP$"], capture_output=True).returncode == 0:
        break
    time.sleep(0.05)
# SDL takes SIGTERM over when it starts, before the window shows, and queues
# it for the panel's loop: the signal may come as soon as the window is there.
os.kill(pid, signal.SIGTERM)
data = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
_, status = os.waitpid(pid, 0)
open(out, "wb").write(data)
sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8)
PY
rc=$?
failures=0
[ $rc -eq 0 ] || { echo "FAIL: exit code $rc, not 0"; failures=$((failures + 1)); }
grep -q 'Good Luck to you !' "$work/typescript" ||
  { echo "FAIL: no quit screen on the terminal"; failures=$((failures + 1)); }
grep -q $'\x1b\\[' "$work/typescript" || { echo "FAIL: the terminal got no colour"; failures=$((failures + 1)); }
[ $failures -eq 0 ] || { echo "--- the terminal:"; cat -v "$work/typescript" | tail -20; exit 1; }
echo "SIGTERM from a terminal ends kesp through its quit path"
