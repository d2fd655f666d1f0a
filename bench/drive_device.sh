#!/usr/bin/env bash
# The drive service on a CD drive, idle: `mscdex --device` waiting for a
# drive that is not plugged in, 10 s without events (goal: no wake-ups at
# all). Where the tests' mscdex is built, also a drive that is there (a
# BIN/CUE image through libcdio) with its disc in and stopped: with a udev
# daemon whose kernel polls the drive for its medium that is 0 as well;
# without one the drive is asked every 2 s, which this line shows.
set -euo pipefail
build=${1:-build}
mscdex=$(cd "$build" && pwd)/mscdex
image_drive=$(cd "$build" && pwd)/tests/mscdex-image-drive
dir=$(mktemp -d /tmp/kesp-bench-device-XXXXXX)
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
status=0

switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
start() {
  local program=$1
  shift
  "$program" --foreground --audio null "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -S "$KESP_MSCDEX_SOCKET" ] && return; sleep 0.05; done
  echo "mscdex did not start"; exit 1
}
stop() { kill "$pid"; wait "$pid" || true; pid=; }
idle() {
  sleep 0.5
  local s0 s1
  s0=$(switches "$pid"); sleep 10; s1=$(switches "$pid")
  echo $((s1 - s0))
}
udev=no
[ -e /run/udev/control ] && udev=yes

start "$mscdex" --device "$dir/sr9"
n=$(idle)
echo "idle 10 s with --device waiting for a drive (udev daemon: $udev): $n context switches (goal 0)"
[ "$n" -le 1 ] || { echo "FAIL: the waiting service wakes up"; status=1; }
stop

if [ -x "$image_drive" ]; then
  head -c $((2352 * 750)) /dev/zero >"$dir/disc.bin"
  printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$dir/disc.cue"
  start "$image_drive" --device "$dir/disc.cue"
  n=$(idle)
  echo "idle 10 s with a drive and its disc (udev daemon: $udev): $n context switches" \
       "(0 where udev tells of media changes; else one look every 2 s)"
  stop
fi
exit $status
