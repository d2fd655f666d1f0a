#!/usr/bin/env bash
# kesp-replay over long waits: the time and the peak resident memory of a
# day's wait with the panel open against an hour's (goal: the memory of a
# day within 2 MB of an hour's, since the log goes to its file as it is
# made, and the day done in under 60 s).
set -euo pipefail
build=${1:-build}
replay=$(cd "$build" && pwd)/kesp-replay
dir=$(mktemp -d /tmp/kesp-bench-replay-XXXXXX)
trap 'rm -rf "$dir"' EXIT
status=0

# Runs `wait SECONDS` and prints "SECONDS_TAKEN PEAK_KB LOG_LINES": the peak
# is the VmHWM the kernel kept for the process, read just before it ends.
run() {
  printf 'wait %s\n' "$1" >"$dir/script"
  local t0 t1 peak
  t0=$(date +%s.%N)
  "$replay" --out "$dir" "$dir/script" &
  local pid=$! hwm=0
  while kill -0 "$pid" 2>/dev/null; do
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$peak" ] && [ "$peak" -gt "$hwm" ] && hwm=$peak
    sleep 0.2
  done
  wait "$pid"
  t1=$(date +%s.%N)
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') $hwm $(wc -l <"$dir/replay.log")"
}

read -r hour_s hour_kb hour_lines < <(run 3600)
read -r day_s day_kb day_lines < <(run 86400)
printf 'kesp-replay wait 3600: %.1f s, peak %d kB, %d log lines\n' "$hour_s" "$hour_kb" "$hour_lines"
printf 'kesp-replay wait 86400: %.1f s (goal below 60 s), peak %d kB (goal within 2048 kB of the hour'"'"'s), %d log lines\n' \
  "$day_s" "$day_kb" "$day_lines"
if [ $((day_kb - hour_kb)) -gt 2048 ]; then
  echo "FAIL: a day's wait needs $((day_kb - hour_kb)) kB more than an hour's"
  status=1
fi
if awk -v s="$day_s" 'BEGIN {exit !(s >= 60)}'; then
  echo "FAIL: a day's wait took ${day_s} s"
  status=1
fi
exit $status
