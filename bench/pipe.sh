#!/usr/bin/env bash
# The drive service with --audio pipe: how soon SIGTERM ends it in each state
# of the pipe's reader (goal below 1 s: a service manager stopping it, or a
# logout, never waits), that it sleeps while idle with nobody reading (no
# wake-ups at all), and its CPU while it plays into a reader (goal below 2 %
# of one core).
set -euo pipefail
. "$(dirname "$0")/lib.bash" pipe "${1:-build}"
fifo=$dir/snapfifo
reader=
cleanup_more() {
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null && wait "$reader" 2>/dev/null || true; fi
  exec 3<&- || true
}
start_piping() { start --audio pipe:"$fifo" --tracks 600; }

for state in "stopped, no reader" "playing, no reader" "playing to a reader" "playing into a full pipe"; do
  start_piping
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

start_piping
sleep 0.5
s0=$(switches "$pid"); sleep 3; s1=$(switches "$pid")
echo "idle 3 s with --audio pipe: and no reader: $((s1 - s0)) context switches"
[ $((s1 - s0)) -le 2 ] || { echo "FAIL: the idle service wakes up"; status=1; }
cat "$fifo" >/dev/null & reader=$!
play 150 $((75 * 590))
sleep 0.5
cpu=$(cpu_over "$pid" 10)
echo "playing 10 s into a reading pipe: CPU $cpu % of one core (goal < 2 %)"
awk -v c="$cpu" 'BEGIN {exit !(c < 2)}' || { echo "FAIL: CPU above 2 %"; status=1; }
exit $status
