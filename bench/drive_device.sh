#!/usr/bin/env bash
# The drive service on a CD drive, idle: `mscdex --device` waiting for a
# drive that is not plugged in, 10 s without events (goal: no wake-ups at
# all). Where the tests' mscdex is built, also a drive that is there (a
# BIN/CUE image through libcdio) with its disc in and stopped: with a udev
# daemon whose kernel polls the drive for its medium that is 0 as well;
# without one the drive is asked every 2 s, which this line shows.
set -euo pipefail
. "$(dirname "$0")/lib.bash" device "${1:-build}"
image_drive=$build/tests/mscdex-image-drive

idle() {
  sleep 0.5
  local s0 s1
  s0=$(switches "$pid"); sleep 10; s1=$(switches "$pid")
  echo $((s1 - s0))
}
udev=no
[ -e /run/udev/control ] && udev=yes

start --audio null --device "$dir/sr9"
n=$(idle)
echo "idle 10 s with --device waiting for a drive (udev daemon: $udev): $n context switches (goal 0)"
[ "$n" -le 1 ] || { echo "FAIL: the waiting service wakes up"; status=1; }
stop

if [ -x "$image_drive" ]; then
  head -c $((2352 * 750)) /dev/zero >"$dir/disc.bin"
  printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$dir/disc.cue"
  start_program "$image_drive" --audio null --device "$dir/disc.cue"
  n=$(idle)
  echo "idle 10 s with a drive and its disc (udev daemon: $udev): $n context switches" \
       "(0 where udev tells of media changes; else one look every 2 s)"
  stop
fi
exit $status
