#!/usr/bin/env bash
# The drive's media controls on a private session bus, driven by playerctl as
# a desktop would, while the player and the verbs use the socket at the same
# time; and a service without any session bus.
# Usage: mpris_test.sh MSCDEX KESP
set -uo pipefail

mscdex=$1
kesp=$2
for tool in dbus-run-session dbus-monitor playerctl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh test)"; exit 1; }
done

if [ "${3:-}" != --on-bus ]; then
  # Without a session bus: one line on stderr, and the drive works on.
  work=$(mktemp -d)
  export KESP_MSCDEX_SOCKET=$work/mscdex.sock
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work" \
    "$mscdex" --foreground --audio null >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 100); do "$mscdex" status >/dev/null 2>&1 && break; sleep 0.05; done
  ok=1
  "$mscdex" status | grep -q "demo disc in drive D:" || { echo "FAIL: no status without a bus"; ok=0; }
  "$mscdex" unload >/dev/null
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || { echo "FAIL: the service without a bus ended with $rc"; ok=0; }
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^mscdex: no session bus, so no media keys" "$work/err" ||
    { echo "FAIL: without a bus stderr should be one line, got:"; cat "$work/err"; ok=0; }
  rm -rf "$work"
  [ $ok -eq 1 ] || exit 1
  # The rest runs on a bus of its own, which ends with the script.
  exec dbus-run-session -- bash "$0" "$mscdex" "$kesp" --on-bus \
    2> >(grep -vE "Failed to set fd limit|became a monitor|Monitoring connection" >&2)
fi

work=$(mktemp -d)
export KESP_MSCDEX_SOCKET=$work/mscdex.sock
export NO_COLOR=1
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pc() { playerctl -p kesp "$@" 2>&1; }
expect() {  # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || fail "$1: got \"$2\", wanted \"$3\""
}
expect_status() {
  local s
  s=$("$mscdex" status 2>&1)
  echo "$s" | grep -qE -- "$1" || fail "mscdex status \"$s\" does not match /$1/"
}
# Waits up to 2 s for a line matching the regex in the follow log.
expect_followed() {
  for _ in $(seq 40); do grep -qE -- "$1" "$work/follow" && return; sleep 0.05; done
  fail "no change \"$1\" reached the desktop; it saw:"; cat "$work/follow"
}
near() {  # near WHAT GOT WANTED TOLERANCE (seconds)
  awk -v g="$2" -v w="$3" -v t="$4" 'BEGIN {exit !(g >= w - t && g <= w + t)}' ||
    fail "$1: position $2, wanted $3 ± $4"
}

"$mscdex" --foreground --audio null >"$work/service.out" 2>"$work/service.err" &
pids+=($!)
service=$!
for _ in $(seq 100); do pc status >/dev/null 2>&1 && break; sleep 0.05; done
[ -s "$work/service.err" ] && fail "the service wrote on stderr: $(cat "$work/service.err")"

expect "players" "$(playerctl -l)" "kesp"
prop() {  # prop INTERFACE-SUFFIX NAME: a property as dbus-send prints it, on one line
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.kesp /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get "string:org.mpris.MediaPlayer2$1" "string:$2" 2>&1 |
    tail -n +2 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
expect "identity" "$(prop "" Identity)" 'variant string "KESP"'
expect "desktop entry" "$(prop "" DesktopEntry)" 'variant string "kesp"'
expect "stopped" "$(pc status)" "Stopped"
expect "first metadata" "$(pc metadata --format '{{mpris:trackid}} {{xesam:trackNumber}} {{xesam:title}}')" \
  "'/kesp/track/1' 1 Track 1"
len=$(pc metadata mpris:length)
[ "${len:-0}" -gt 60000000 ] 2>/dev/null || fail "track 1 length $len µs"

# The desktop's view follows the PropertiesChanged signals.
playerctl -p kesp --follow metadata --format '{{status}} {{xesam:trackNumber}}' >"$work/follow" 2>&1 &
pids+=($!)
sleep 0.3

pc play
expect "after play" "$(pc status)" "Playing"
expect_followed "^Playing 1$"
expect_status "playing, track 1 "

pc next
expect "after next" "$(pc metadata xesam:trackNumber)" "2"
expect_followed "^Playing 2$"

pc position 30
near "set position" "$(pc position)" 30 0.5
pc position 10+
near "seek forward" "$(pc position)" 40 0.5
expect_status "playing, track 2 index 1 at 00:4[01]"

pc pause
expect "after pause" "$(pc status)" "Paused"
expect_followed "^Paused 2$"
sleep 0.5
near "paused position" "$(pc position)" 40 0.5

# The player over the socket at the same time: its command line plays track 5,
# and the desktop learns of it from the engine, not from a request of its own.
"$kesp" 5 >"$work/kesp.out" 2>&1 || fail "kesp 5 failed: $(cat "$work/kesp.out")"
grep -q "Now playing NO. 5  song!" "$work/kesp.out" || fail "kesp 5 said: $(cat "$work/kesp.out")"
expect_followed "^Playing 5$"
expect "metadata after kesp 5" "$(pc metadata --format '{{xesam:trackNumber}} {{xesam:title}}')" "5 Track 5"
"$kesp" /S >/dev/null 2>&1
expect_followed "^Stopped 5$"
expect "after kesp /S" "$(pc status)" "Stopped"

# The volume: the desktop's control and mscdex volume set one gain, which
# each reads back; it stays through a change of track and, below, of disc.
expect "first volume" "$(pc volume)" "1.000000"
pc volume 0.5 >/dev/null
expect "volume set on the bus" "$("$mscdex" volume 2>&1)" "mscdex: volume 50"
expect "volume verb" "$("$mscdex" volume 30 2>&1)" "mscdex: volume 30"
expect "volume on the bus" "$(pc volume)" "0.300000"
pc volume 1.5 >/dev/null
expect "volume above 1" "$(pc volume)" "1.000000"
"$mscdex" volume 30 >/dev/null
"$mscdex" volume 101 >/dev/null 2>&1 && fail "mscdex volume 101 was taken"
"$mscdex" volume loud >/dev/null 2>&1 && fail "mscdex volume loud was taken"
pc next >/dev/null
expect "volume after next" "$(pc volume)" "0.300000"

# An eject empties the metadata; a load brings a disc back.
"$mscdex" eject >/dev/null
expect "no disc" "$(prop .Player Metadata)" \
  'variant array [ dict entry( string "mpris:trackid" variant object path "/org/mpris/MediaPlayer2/TrackList/NoTrack" ) ]'
expect "no disc, can play" "$(prop .Player CanPlay)" "variant boolean false"
pc play >/dev/null  # nothing to play: no effect, no crash
expect "no disc, play" "$(pc status)" "Stopped"

# A disc of short tracks: the metadata changes by itself when a track ends,
# with at most one PropertiesChanged a second while it plays.
"$mscdex" load --tracks 2,2,30 >/dev/null || fail "load failed"
expect "volume after a disc change" "$("$mscdex" volume 2>&1)" "mscdex: volume 30"
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
  >"$work/monitor" 2>/dev/null &
pids+=($!)
sleep 0.3
pc play
sleep 5.5
expect "track after 5 s" "$(pc metadata xesam:trackNumber)" "3"
signals=$(grep -c "member=PropertiesChanged" "$work/monitor")
# play (status + metadata), end of track 1, end of track 2: 3 signals.
[ "$signals" -ge 3 ] && [ "$signals" -le 5 ] || fail "$signals PropertiesChanged in 5.5 s of play"
pc stop

# A second service on the same bus takes an instance name, and the first
# keeps the well-known one.
KESP_MSCDEX_SOCKET=$work/second.sock "$mscdex" --foreground --audio null >/dev/null 2>&1 &
second=$!
pids+=($second)
for _ in $(seq 100); do playerctl -l 2>/dev/null | grep -q "kesp.instance$second" && break; sleep 0.05; done
playerctl -l | grep -qx "kesp.instance$second" || fail "second service: $(playerctl -l)"
KESP_MSCDEX_SOCKET=$work/second.sock "$mscdex" unload >/dev/null

# Idle on the bus: the service's threads sleep (the bench measures 10 s).
switches() { cat /proc/"$service"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
s0=$(switches); sleep 2; s1=$(switches)
[ $((s1 - s0)) -eq 0 ] || fail "the idle service woke $((s1 - s0)) times in 2 s"

"$mscdex" unload >/dev/null
wait "$service" || fail "the service ended with $?"
[ -s "$work/service.err" ] && fail "the service wrote on stderr: $(cat "$work/service.err")"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
