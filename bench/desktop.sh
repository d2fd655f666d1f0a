#!/usr/bin/env bash
# The real program's footprint in its window under a private Xvfb, against a
# real `mscdex --foreground --audio null`:
#  - start-up to the first presented panel frame, beside a minimal SDL program
#    that opens a window and presents one frame (goal: kesp within 1.5 times);
#  - a kesp-replay run of 60 virtual seconds with the panel open and playing
#    (goal: under 1 s of CPU);
#  - CPU over 30 seconds each for kesp and mscdex, the panel open: stopped,
#    playing and paused (goals: kesp under 1 % of a core stopped or paused and
#    under 3 % playing; mscdex under 1 % in every state), beside mpv playing
#    the same PCM to its null output, when mpv is installed;
#  - the cost of one present: only the bars changed, nothing changed, all of it.
# Takes about two minutes. Skipped when Xvfb or xdotool is not installed.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
dir=$(mktemp -d /tmp/kesp-bench-desktop-XXXXXX)
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 KESP_SCALE=1 NO_COLOR=1
unset WAYLAND_DISPLAY
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)
status=0
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN {printf "%.2f", 100 * t / hz / s}'; }
check() {  # check WHAT VALUE GOAL: VALUE below GOAL, or a FAIL line
  if awk -v v="$2" -v g="$3" 'BEGIN {exit !(v < g)}'; then echo "  $1: $2 (goal < $3)"
  else echo "FAIL: $1: $2 (goal < $3)"; status=1; fi
}

# -noreset: the server would start afresh whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$dir/display")
# The pointer away from where the windows open: the panel's stays at (330, 260).
xdotool mousemove 0 0

"$build/mscdex" --foreground --audio null >/dev/null 2>&1 &
mscdex=$!
pids+=($mscdex)
for _ in $(seq 100); do "$build/mscdex" status >/dev/null 2>&1 && break; sleep 0.05; done

echo "start-up to the first frame (median of 5, ms):"
printf 'wait 0.2\nshot first\n' >"$dir/first.txt"
"$build/kesp-replay" --out "$dir" "$dir/first.txt" >/dev/null
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
: >"$dir/kesp.ms"; : >"$dir/minimal.ms"
for _ in 1 2 3 4 5; do
  "$build/bench/first-frame" minimal 0,170,170 "$build/bench/minimal-window" >>"$dir/minimal.ms"
  "$build/bench/first-frame" KESP "$dir/first.png" "$build/kesp" >>"$dir/kesp.ms" 2>/dev/null
done
minimal=$(median <"$dir/minimal.ms"); kesp=$(median <"$dir/kesp.ms")
echo "  minimal SDL window: $minimal ms; kesp's first panel frame: $kesp ms"
check "kesp / minimal" "$(awk -v a="$kesp" -v b="$minimal" 'BEGIN {printf "%.2f", a / b}')" 1.5

echo "kesp-replay, 60 virtual seconds playing:"
printf 'key P\nwait 60\n' >"$dir/play60.txt"
mkdir "$dir/replay"
TIMEFORMAT='%U %S'
cpu=$({ time "$build/kesp-replay" --out "$dir/replay" "$dir/play60.txt" >/dev/null; } 2>&1 | awk '{print $1 + $2}')
check "CPU seconds" "$cpu" 1

echo "CPU over 30 s with the panel open (% of one core):"
"$build/kesp" >/dev/null 2>&1 &
kesp=$!
pids+=($kesp)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^KESP$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: kesp opened no window"; exit 1; }
key() { xdotool windowfocus "$window" key "$1"; }
sleep 2

# Meanwhile a second service records the first 32 s of track 1 for mpv.
have_mpv=
if command -v mpv >/dev/null; then
  have_mpv=1
  KESP_MSCDEX_SOCKET=$dir/wav.sock "$build/mscdex" --foreground --audio "wav:$dir/track1.wav" >/dev/null 2>&1 &
  recorder=$!
  pids+=($recorder)
  for _ in $(seq 100); do KESP_MSCDEX_SOCKET=$dir/wav.sock "$build/mscdex" status >/dev/null 2>&1 && break; sleep 0.05; done
  KESP_MSCDEX_SOCKET=$dir/wav.sock "$build/kesp" 1 >/dev/null
fi

measure() {  # measure STATE [EXTRA-PID]: 30 s of kesp, mscdex (and the extra)
  local k0 m0 e0=0 k1 m1 e1=0 w0 w1 secs
  k0=$(ticks "$kesp"); m0=$(ticks "$mscdex"); [ -n "${2:-}" ] && e0=$(ticks "$2")
  w0=$(date +%s.%N); sleep 30
  k1=$(ticks "$kesp"); m1=$(ticks "$mscdex"); [ -n "${2:-}" ] && e1=$(ticks "$2")
  w1=$(date +%s.%N); secs=$(awk -v a="$w0" -v b="$w1" 'BEGIN {print b - a}')
  kesp_cpu=$(percent $((k1 - k0)) "$secs"); mscdex_cpu=$(percent $((m1 - m0)) "$secs")
  extra_cpu=$(percent $((e1 - e0)) "$secs")
}

measure stopped
check "stopped: kesp" "$kesp_cpu" 1
check "stopped: mscdex" "$mscdex_cpu" 1

mpv=
if [ -n "$have_mpv" ]; then
  KESP_MSCDEX_SOCKET=$dir/wav.sock "$build/mscdex" unload >/dev/null 2>&1 || true
  wait "$recorder" 2>/dev/null || true
  mpv --no-config --no-terminal --vo=null --ao=null --loop-file=inf "$dir/track1.wav" >/dev/null 2>&1 &
  mpv=$!
  pids+=($mpv)
fi
key p
sleep 1
"$build/mscdex" status | grep -q playing || { echo "FAIL: the disc does not play"; status=1; }
measure playing "$mpv"
check "playing: kesp" "$kesp_cpu" 3
check "playing: mscdex" "$mscdex_cpu" 1
if [ -n "$mpv" ]; then
  echo "  playing: mpv --ao=null on the same PCM: $extra_cpu"
  kill "$mpv" 2>/dev/null || true
else
  echo "  (mpv is not installed: no comparison)"
fi

key a
sleep 1.5  # the bars' wipe
"$build/mscdex" status | grep -q paused || { echo "FAIL: the disc is not paused"; status=1; }
measure paused
check "paused: kesp" "$kesp_cpu" 1
check "paused: mscdex" "$mscdex_cpu" 1
key q
wait "$kesp" 2>/dev/null || true

echo "one present through the window (Xvfb):"
"$build/bench/present_bench" --benchmark_min_time=0.5 2>&1 | grep -E "^BM_|^-|Benchmark"
exit $status
