#!/usr/bin/env bash
# The drive's media controls on a private session bus, driven by playerctl as
# a desktop would, while the player and the verbs use the socket at the same
# time; and a service without any session bus, on the null output and on a
# sound device that is not there.
# Usage: mpris_test.sh MSCDEX KESP
set -uo pipefail

mscdex=$1
kesp=$2
for tool in dbus-run-session dbus-monitor playerctl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh test)"; exit 1; }
done

# Runs a command until it succeeds; gives up only when a run has plainly hung
# (60 s), so a busy machine makes the test slower, never wrong.
until_ok() {
  local end=$((SECONDS + 60))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# Starts a service without a session bus on the audio output $1 and checks
# that it works on and that its stderr holds exactly the lines that match
# the patterns $2... (one a line, in order).
without_bus() {
  local audio=$1
  shift
  local work
  work=$(mktemp -d)
  export KESP_MSCDEX_SOCKET=$work/mscdex.sock
  env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work" \
    "$mscdex" --foreground --audio "$audio" >"$work/out" 2>"$work/err" &
  local pid=$! ok=1
  until_ok "$mscdex" status
  grep -q "demo disc in drive D:" <<<"$("$mscdex" status)" || { echo "FAIL: no status without a bus ($audio)"; ok=0; }
  "$mscdex" unload >/dev/null
  wait "$pid"
  local rc=$?
  [ "$rc" -eq 0 ] || { echo "FAIL: the service without a bus ($audio) ended with $rc"; ok=0; }
  local line=0 pattern
  [ "$(wc -l <"$work/err")" -eq $# ] || ok=0
  for pattern in "$@"; do
    line=$((line + 1))
    sed -n "${line}p" "$work/err" | grep -q "$pattern" || ok=0
  done
  [ $ok -eq 1 ] || { echo "FAIL: without a bus ($audio) stderr should be $# line(s), got:"; cat "$work/err"; }
  rm -rf "$work"
  [ $ok -eq 1 ]
}

if [ "${3:-}" != --on-bus ]; then
  # Without a session bus: one line on stderr, and the drive works on.
  without_bus null "^mscdex: no session bus, so no media keys" || exit 1
  # Without a sound device either: the output falls back to playing
  # unheard, which its own line says first.
  SDL_AUDIODRIVER=no-such-driver without_bus sdl \
    "^mscdex: no audio device (.*), playing without sound$" "^mscdex: no session bus, so no media keys" || exit 1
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
  grep -qE -- "$1" <<<"$s" || fail "mscdex status \"$s\" does not match /$1/"
}
# Waits for a line matching the regex in the follow log, among the lines after
# the last mark_followed.
seen=1
mark_followed() { seen=$(($(wc -l <"$work/follow") + 1)); }
# The lines go to grep as a here-string: from a pipe, grep -q may end at its
# first match while tail still writes, and with pipefail that would fail it.
followed() { grep -qE -- "$1" <<<"$(tail -n +"$seen" "$work/follow")"; }
expect_followed() {
  until_ok followed "$1" ||
    { fail "no change \"$1\" reached the desktop; it saw:"; cat "$work/follow"; }
}
within() {  # within WHAT GOT FROM TO (seconds): a position that plays on may be later
  awk -v g="$2" -v a="$3" -v b="$4" 'BEGIN {exit !(g >= a && g <= b)}' ||
    fail "$1: position $2, wanted $3 to $4"
}

"$mscdex" --foreground --audio null >"$work/service.out" 2>"$work/service.err" &
pids+=($!)
service=$!
until_ok pc status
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

# The desktop's view follows the PropertiesChanged signals; it is listening
# once it has printed the state it starts from.
playerctl -p kesp --follow metadata --format '{{status}} {{xesam:trackNumber}}' >"$work/follow" 2>&1 &
pids+=($!)
expect_followed "^Stopped 1$"

pc play
expect "after play" "$(pc status)" "Playing"
expect_followed "^Playing 1$"
expect_status "playing, track 1 "

pc next
expect "after next" "$(pc metadata xesam:trackNumber)" "2"
expect_followed "^Playing 2$"

# The drive plays on between a request and the next question, by as much as
# a busy machine delays it: positions are checked from where they were set.
pc position 30
at=$(pc position)
within "set position" "$at" 29.9 45
pc position 10+
at2=$(pc position)
within "seek forward" "$at2" "$(awk -v a="$at" 'BEGIN {print a + 9.9}')" 60
expect_status "playing, track 2 index 1 at "

pc pause
expect "after pause" "$(pc status)" "Paused"
expect_followed "^Paused 2$"
# Paused, the position holds: the same before and after the service has
# answered other requests.
held=$(pc position)
expect_status "paused, track 2 "
expect "paused position" "$(pc position)" "$held"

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
# and the desktop sees each change. (How many signals a second of play sends
# is the media controls benchmark's figure, bench/mpris.sh.)
"$mscdex" load --tracks 2,2,30 >/dev/null || fail "load failed"
expect "volume after a disc change" "$("$mscdex" volume 2>&1)" "mscdex: volume 30"
mark_followed
pc play
expect_followed "^Playing 2$"
expect_followed "^Playing 3$"
expect "track after two short ones" "$(pc metadata xesam:trackNumber)" "3"
pc stop

# A second service on the same bus takes an instance name, and the first
# keeps the well-known one.
KESP_MSCDEX_SOCKET=$work/second.sock "$mscdex" --foreground --audio null >/dev/null 2>&1 &
second=$!
pids+=($second)
has_instance() { grep -qx "kesp.instance$second" <<<"$(playerctl -l 2>/dev/null)"; }
until_ok has_instance
grep -qx "kesp.instance$second" <<<"$(playerctl -l)" || fail "second service: $(playerctl -l)"
KESP_MSCDEX_SOCKET=$work/second.sock "$mscdex" unload >/dev/null

# That the idle service sleeps on the bus is measured by the media controls
# benchmark (bench/mpris.sh), in wake-ups over 10 s.

"$mscdex" unload >/dev/null
wait "$service" || fail "the service ended with $?"
[ -s "$work/service.err" ] && fail "the service wrote on stderr: $(cat "$work/service.err")"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
