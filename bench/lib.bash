# What the drive service's bench scripts share, sourced after `set -euo
# pipefail` as
#   . "$(dirname "$0")/lib.bash" NAME "${1:-build}"
# (a .bash file, so that `make bench`, which runs bench/*.sh, leaves it be).
# It sets `build` (absolute), `mscdex`, the request tool `request`, a folder
# `dir` of the run's own (/tmp/kesp-bench-NAME-*), KESP_MSCDEX_SOCKET in it,
# `pid` (the service that `start` started, empty while none runs) and
# `status` (the script's exit status, 1 once a goal is missed). On exit the
# service still running is ended and the folder removed; a script that has
# more to end defines `cleanup_more`, which runs before the folder goes.
build=$(cd "${2:-build}" && pwd)
mscdex=$build/mscdex
request=$build/bench/kesp-request
dir=$(mktemp -d "/tmp/kesp-bench-$1-XXXXXX")
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock
pid=
status=0
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts PROGRAM (mscdex, or a build of it such as the tests' image drive)
# with --foreground and ARGS as $pid, its messages into the run's folder
# (shown when it does not start), and waits until it answers `mscdex status`.
start_program() {
  local program=$1
  shift
  "$program" --foreground "$@" >/dev/null 2>"$dir/mscdex.err" &
  pid=$!
  for _ in $(seq 100); do "$mscdex" status >/dev/null 2>&1 && return; sleep 0.05; done
  echo "mscdex did not start: $(cat "$dir/mscdex.err")"; exit 1
}
# The same for the service itself.
start() { start_program "$mscdex" "$@"; }
# SIGTERM to the service, and waits for its end.
stop() { kill "$pid"; wait "$pid" || true; pid=; }

# One PLAY AUDIO request: Red Book start frame, frame count. The script ends
# (set -e) when the drive refuses it.
play() { "$request" play "$1" "$2"; }

# Context switches, voluntary and not, summed over the thread status files
# named; `switches PID` over every thread of process PID. Each sleep and wake
# is one.
count_switches() { cat "$@" | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
switches() { count_switches /proc/"$1"/task/*/status; }
# Clock ticks of CPU (user + system) of process $1 so far.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU time of every thread of process $1 so far, in nanoseconds (finer than
# the clock ticks of /proc/PID/stat, which are 10 ms).
runtime_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {print n + 0}'; }
# CPU of process $1 over $2 seconds, in % of one core.
cpu_over() {
  local t0 w0 t1 w1
  t0=$(runtime_ns "$1"); w0=$(date +%s.%N); sleep "$2"; t1=$(runtime_ns "$1"); w1=$(date +%s.%N)
  awk -v t=$((t1 - t0)) -v a="$w0" -v b="$w1" 'BEGIN {printf "%.2f", 100 * t / 1e9 / (b - a)}'
}
