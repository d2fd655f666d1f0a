#!/usr/bin/env bash
# The drive service with --audio pipe: how soon SIGTERM ends it in each state
# of the pipe's reader (goal below 1 s: a service manager stopping it, or a
# logout, never waits), that it sleeps while idle with nobody reading (no
# wake-ups at all), and its CPU while it plays into a reader (goal below 2 %
# of one core).
set -euo pipefail
build=${1:-build}
mscdex=$(cd "$build" && pwd)/mscdex
dir=$(mktemp -d /tmp/kesp-bench-pipe-XXXXXX)
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock
fifo=$dir/snapfifo
pid= reader=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$reader" ] && kill "$reader" 2>/dev/null && wait "$reader" 2>/dev/null
  exec 3<&- || true
  rm -rf "$dir"
}
trap cleanup EXIT
status=0

play() { /usr/bin/python3 "$(dirname "$0")/play_request.py" "$KESP_MSCDEX_SOCKET" "$1" "$2"; }
switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
runtime_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {print n + 0}'; }
start() {
  "$mscdex" --foreground --audio pipe:"$fifo" --tracks 600 >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do "$mscdex" status >/dev/null 2>&1 && return; sleep 0.05; done
  echo "mscdex did not start"; exit 1
}

for state in "stopped, no reader" "playing, no reader" "playing to a reader" "playing into a full pipe"; do
  start
  case $state in
    *"to a reader") cat "$fifo" >/dev/null & reader=$! ;;
    *"full pipe") exec 3<"$fifo" ;;
  esac
  case $state in playing*) play 150 $((75 * 590)); sleep 1 ;; esac
  t0=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  t1=$(date +%s%N)
  pid=
  ms=$(((t1 - t0) / 1000000))
  echo "SIGTERM to exit, $state: $ms ms (goal < 1000 ms)"
  [ "$ms" -lt 1000 ] || { echo "FAIL: SIGTERM took 1 s or more"; status=1; }
  [ -n "$reader" ] && { wait "$reader" 2>/dev/null || true; reader=; }
  exec 3<&-
  rm -f "$fifo"
done

start
sleep 0.5
s0=$(switches "$pid"); sleep 3; s1=$(switches "$pid")
echo "idle 3 s with --audio pipe: and no reader: $((s1 - s0)) context switches"
[ $((s1 - s0)) -le 2 ] || { echo "FAIL: the idle service wakes up"; status=1; }
cat "$fifo" >/dev/null & reader=$!
play 150 $((75 * 590))
sleep 0.5
t0=$(runtime_ns "$pid"); w0=$(date +%s.%N); sleep 10; t1=$(runtime_ns "$pid"); w1=$(date +%s.%N)
cpu=$(awk -v t=$((t1 - t0)) -v a="$w0" -v b="$w1" 'BEGIN {printf "%.2f", 100 * t / 1e9 / (b - a)}')
echo "playing 10 s into a reading pipe: CPU $cpu % of one core (goal < 2 %)"
awk -v c="$cpu" 'BEGIN {exit !(c < 2)}' || { echo "FAIL: CPU above 2 %"; status=1; }
exit $status
