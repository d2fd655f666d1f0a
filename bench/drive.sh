#!/usr/bin/env bash
# The drive service's footprint: CPU while it plays (goal below 2 % of one
# core) and that it sleeps while idle (no wake-ups at all), with --audio null
# and with its real SDL output (on SDL's dummy driver, which paces like a
# device); with SDL's output, that it plays in real time (the position moves
# 10 s in 10 s, goal within 1 s) and sleeps again once a range has played and
# while paused (goal at most 2 wake-ups in 3 s); its resident memory while playing a FLAC + CUE image (goal below
# 30 MB); and its CPU playing that FLAC against mpv playing the same file
# (goal below 0.5 × mpv; skipped without mpv).
set -euo pipefail
. "$(dirname "$0")/lib.bash" drive "${1:-build}"

# Seconds into the track that `mscdex status` reports ("... at MM:SS").
position() { "$mscdex" status | sed -n 's/.* at \([0-9]*\):\([0-9]*\).*/\1 \2/p' | awk '{print $1 * 60 + $2}'; }

for output in null sdl; do
  SDL_AUDIODRIVER=dummy start --audio $output
  # Idle: no thread may wake up at all (the SDL device closes once quiet).
  sleep 0.5
  s0=$(switches "$pid"); t0=$(ticks "$pid"); sleep 3; s1=$(switches "$pid"); t1=$(ticks "$pid")
  echo "idle 3 s with --audio $output: $((s1 - s0)) context switches, $((t1 - t0)) CPU ticks"
  [ $((s1 - s0)) -le 2 ] || { echo "FAIL: the idle service wakes up"; status=1; }

  play 150 $((75 * 60 * 12))
  cpu=$(cpu_over "$pid" 10)
  echo "playing the demo disc 10 s with --audio $output: CPU $cpu % of one core (goal < 2 %)"
  awk -v c="$cpu" 'BEGIN {exit !(c < 2)}' || { echo "FAIL: CPU above 2 %"; status=1; }
  if [ $output = sdl ]; then
    p0=$(position); sleep 10; p1=$(position)
    echo "playing 10 s with --audio sdl: the position moved $((p1 - p0)) s (goal 9 to 11 s)"
    [ $((p1 - p0)) -ge 9 ] && [ $((p1 - p0)) -le 11 ] || { echo "FAIL: not in real time"; status=1; }
    "$request" stop   # pauses the playing drive
    sleep 0.5
    s0=$(switches "$pid"); sleep 3; s1=$(switches "$pid")
    echo "paused 3 s with --audio sdl: $((s1 - s0)) context switches (goal at most 2)"
    [ $((s1 - s0)) -le 2 ] || { echo "FAIL: the paused service wakes up"; status=1; }
    play 150 75
    sleep 1.5
    s0=$(switches "$pid"); sleep 3; s1=$(switches "$pid")
    echo "3 s after a 1 s range with --audio sdl: $((s1 - s0)) context switches (goal at most 2)"
    [ $((s1 - s0)) -le 2 ] || { echo "FAIL: the service wakes up after a range"; status=1; }
  fi
  stop
done

# A 20-minute FLAC album in four tracks.
sox -n -r 44100 -c 2 -b 16 "$dir/album.flac" synth 1200 sine 220:880 >/dev/null 2>&1
{
  echo 'FILE "album.flac" FLAC'
  n=1
  for at in 00:00:00 05:00:00 10:00:00 15:00:00; do
    printf '  TRACK %02d AUDIO\n    INDEX 01 %s\n' "$n" "$at"; n=$((n + 1))
  done
} >"$dir/album.cue"
start --audio null "$dir/album.cue"
play $((150 + 75 * 60 * 9)) $((75 * 60 * 3))   # across the start of track 3
sleep 5
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
echo "playing a FLAC + CUE image: VmRSS $((rss / 1024)) MB (goal < 30 MB)"
[ "$rss" -lt $((30 * 1024)) ] || { echo "FAIL: resident memory above 30 MB"; status=1; }
stop

# The same FLAC played by mscdex and by mpv, taking turns so that both meet
# the same load on the machine. Music-like content: a sweep under noise.
sox -n -r 44100 -c 2 -b 16 "$dir/music.flac" synth 120 sine 110:1760 synth 120 pinknoise mix \
  >/dev/null 2>&1
printf 'FILE "music.flac" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$dir/music.cue"
if command -v mpv >/dev/null; then
  ours=0 theirs=0
  for round in 1 2 3; do
    start --audio null "$dir/music.cue"
    play $((150 + 75 * 10 * (round - 1))) $((75 * 30))
    ours=$(awk -v a="$ours" -v b="$(cpu_over "$pid" 8)" 'BEGIN {print a + b}')
    stop
    mpv --really-quiet --no-video --ao=null --start=$((10 * (round - 1))) "$dir/music.flac" &
    mpid=$!
    sleep 0.5
    theirs=$(awk -v a="$theirs" -v b="$(cpu_over "$mpid" 8)" 'BEGIN {print a + b}')
    kill "$mpid"; wait "$mpid" 2>/dev/null || true
  done
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
  echo "playing FLAC: mscdex $(awk -v a="$ours" 'BEGIN {printf "%.2f", a / 3}') %, mpv $(awk -v b="$theirs" 'BEGIN {printf "%.2f", b / 3}') % of one core: $ratio x mpv (goal < 0.5)"
  awk -v r="$ratio" 'BEGIN {exit !(r < 0.5)}' || { echo "FAIL: FLAC playback above 0.5 x mpv"; status=1; }
else
  echo "playing FLAC against mpv: skipped (mpv is not installed)"
fi
exit $status
