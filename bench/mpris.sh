#!/usr/bin/env bash
# The media controls' cost: wake-ups of the drive service over 10 s idle with
# the session bus attached (goal: none at all), and while it plays, the
# wake-ups of the bus thread and the PropertiesChanged signals it sends
# (goal: at most one a second).
set -euo pipefail
build=${1:-build}
if [ "${2:-}" != --on-bus ]; then
  exec dbus-run-session -- bash "$0" "$build" --on-bus \
    2> >(grep -vE "Failed to set fd limit|became a monitor|Monitoring connection" >&2)
fi
. "$(dirname "$0")/lib.bash" mpris "$build"
monitor=
cleanup_more() {
  if [ -n "$monitor" ]; then kill "$monitor" 2>/dev/null; wait "$monitor" 2>/dev/null || true; fi
}

start --audio null
for _ in $(seq 100); do playerctl -p kesp status >/dev/null 2>&1 && break; sleep 0.05; done
bus_thread=$(grep -l '^mscdex-mpris$' /proc/"$pid"/task/*/comm | head -1 | xargs dirname)
[ -n "$bus_thread" ] || { echo "FAIL: no bus thread"; exit 1; }

# Wake-ups: context switches of every thread (each sleep-and-wake is one).
all() { switches "$pid"; }
bus() { count_switches "$bus_thread/status"; }

a0=$(all); sleep 10; a1=$(all)
echo "idle 10 s with the session bus attached: $((a1 - a0)) wake-ups of the whole service (goal 0)"
[ $((a1 - a0)) -eq 0 ] || { echo "FAIL: the idle service wakes up"; status=1; }

dbus-monitor --session "type='signal',member='PropertiesChanged'" >"$dir/monitor" 2>/dev/null &
monitor=$!
sleep 0.3
playerctl -p kesp play
sleep 0.3
b0=$(bus); c0=$(grep -c "member=PropertiesChanged" "$dir/monitor" || true)
sleep 10
b1=$(bus); c1=$(grep -c "member=PropertiesChanged" "$dir/monitor" || true)
echo "playing 10 s: $((b1 - b0)) wake-ups of the bus thread, $((c1 - c0)) PropertiesChanged (goal at most 10)"
[ $((c1 - c0)) -le 10 ] || { echo "FAIL: more than one PropertiesChanged a second"; status=1; }
[ $((b1 - b0)) -le 10 ] || { echo "FAIL: the bus thread wakes more than once a second"; status=1; }
exit $status
