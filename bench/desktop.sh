#!/usr/bin/env bash
# The real program's footprint in its window under a private Xvfb, against a
# real `mscdex --foreground --audio null`, each figure beside its goal:
#  - start-up to the first presented panel frame, beside a minimal SDL program
#    that opens a window and presents one frame the way kesp's window draws
#    on this display (goal: kesp within 1.2 times), and whether OpenGL was
#    loaded for the window;
#  - a kesp-replay run of 60 virtual seconds with the panel open and playing
#    (goal: under 1 s of CPU);
#  - at scale 1 and at scale 2, with the panel open: the peak RSS and the
#    threads of kesp (goal: under 20 MB); over 30 seconds each stopped,
#    playing and paused, the CPU of kesp and of mscdex (goals: kesp under 1 %
#    of a core stopped or paused, under 3 % playing at scale 1 and under 1 %
#    at scale 2; mscdex under 1 % in every state), their wake-ups a second
#    (the voluntary context switches of all their threads; goals: none for
#    mscdex and none of kesp's sound thread while the panel is stopped), and
#    kesp's calls on the drive's socket a second, counted with strace over a
#    few seconds of their own (goal while stopped: none);
#  - kesp and mscdex playing at scale 1 beside mpv playing the same PCM to its
#    null outputs (goal: no more than mpv), when mpv is installed;
#  - the cost of one present at scale 1 and 2: only the bars changed, nothing
#    changed, all of it.
# Takes about five minutes. Skipped when Xvfb or xdotool is not installed.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
dir=$(mktemp -d /tmp/kesp-bench-desktop-XXXXXX)
export KESP_MSCDEX_SOCKET=$dir/mscdex.sock SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 NO_COLOR=1
unset WAYLAND_DISPLAY KESP_SCALE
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
# The voluntary context switches of all threads of a process (optionally only
# those whose name starts with $2): each is one wake-up after a wait.
wakes() {
  local sum=0 t n
  for t in /proc/"$1"/task/*; do
    [ -n "${2:-}" ] && { read -r n <"$t/comm" 2>/dev/null || continue; case $n in "$2"*) ;; *) continue ;; esac; }
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null) && sum=$((sum + ${n:-0}))
  done
  echo "$sum"
}
check() {  # check WHAT VALUE GOAL: VALUE below GOAL, or a FAIL line
  if awk -v v="$2" -v g="$3" 'BEGIN {exit !(v < g)}'; then echo "  $1: $2 (goal < $3)"
  else echo "FAIL: $1: $2 (goal < $3)"; status=1; fi
}
check_none() {  # check_none WHAT VALUE: VALUE is 0
  if awk -v v="$2" 'BEGIN {exit !(v == 0)}'; then echo "  $1: $2 (goal 0)"
  else echo "FAIL: $1: $2 (goal 0)"; status=1; fi
}

# -noreset: the server would start afresh whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$dir/display")
# The pointer away from where the windows open: the panel's stays at (330, 260).
xdotool mousemove 0 0

"$build/mscdex" --foreground --audio null >/dev/null 2>&1 &
mscdex=$!
pids+=($mscdex)
for _ in $(seq 100); do "$build/mscdex" status >/dev/null 2>&1 && break; sleep 0.05; done

echo "start-up to the first frame at scale 1 (median of 7, ms):"
printf 'wait 0.2\nshot first\n' >"$dir/first.txt"
"$build/kesp-replay" --out "$dir" "$dir/first.txt" >/dev/null
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
: >"$dir/kesp.ms"; : >"$dir/minimal.ms"
for _ in 1 2 3 4 5 6 7; do
  "$build/bench/first-frame" minimal 0,170,170 "$build/bench/minimal-window" >>"$dir/minimal.ms"
  KESP_SCALE=1 "$build/bench/first-frame" KESP "$dir/first.png" "$build/kesp" >>"$dir/kesp.ms" 2>/dev/null
done
minimal=$(median <"$dir/minimal.ms"); kesp=$(median <"$dir/kesp.ms")
echo "  minimal SDL window: $minimal ms; kesp's first panel frame: $kesp ms"
check "kesp / minimal" "$(awk -v a="$kesp" -v b="$minimal" 'BEGIN {printf "%.2f", a / b}')" 1.2

echo "kesp-replay, 60 virtual seconds playing:"
printf 'key P\nwait 60\n' >"$dir/play60.txt"
mkdir "$dir/replay"
TIMEFORMAT='%U %S'
cpu=$({ time "$build/kesp-replay" --out "$dir/replay" "$dir/play60.txt" >/dev/null; } 2>&1 | awk '{print $1 + $2}')
check "CPU seconds" "$cpu" 1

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

# kesp's calls a second on its connection to the drive's socket, over 5 s.
socket_calls() {
  local inode out
  command -v strace >/dev/null && command -v ss >/dev/null || { echo "-"; return; }
  # The service's end of each connection names the socket's path; its peer
  # is kesp's end, whose inode strace shows beside every call on it.
  for inode in $(ss -xpn 2>/dev/null | awk -v p="$KESP_MSCDEX_SOCKET" '$5 == p {print $8}'); do
    ls -l /proc/"$kesp"/fd 2>/dev/null | grep -q "socket:\[$inode\]" && break
    inode=
  done
  [ -n "$inode" ] || { echo 0; return; }
  out=$(timeout 5 strace -f -yy -qq -p "$kesp" -o /dev/stdout 2>/dev/null | grep -cE "UNIX-STREAM:\[$inode(->|\])")
  awk -v n="$out" 'BEGIN {printf "%.1f", n / 5}'
}

measure() {  # measure [EXTRA-PID]: 30 s of kesp, mscdex (and the extra)
  local k0 m0 e0=0 k1 m1 e1=0 w0 w1 secs kw0 kw1 mw0 mw1 aw0 aw1
  k0=$(ticks "$kesp"); m0=$(ticks "$mscdex"); [ -n "${1:-}" ] && e0=$(ticks "$1")
  kw0=$(wakes "$kesp"); mw0=$(wakes "$mscdex"); aw0=$(wakes "$kesp" SDLAudio)
  w0=$(date +%s.%N); sleep 30
  k1=$(ticks "$kesp"); m1=$(ticks "$mscdex"); [ -n "${1:-}" ] && e1=$(ticks "$1")
  kw1=$(wakes "$kesp"); mw1=$(wakes "$mscdex"); aw1=$(wakes "$kesp" SDLAudio)
  w1=$(date +%s.%N); secs=$(awk -v a="$w0" -v b="$w1" 'BEGIN {print b - a}')
  kesp_cpu=$(percent $((k1 - k0)) "$secs"); mscdex_cpu=$(percent $((m1 - m0)) "$secs")
  extra_cpu=$(percent $((e1 - e0)) "$secs")
  kesp_wakes=$(awk -v n=$((kw1 - kw0)) -v s="$secs" 'BEGIN {printf "%.1f", n / s}')
  mscdex_wakes=$(awk -v n=$((mw1 - mw0)) -v s="$secs" 'BEGIN {printf "%.1f", n / s}')
  # A sound thread that ended in the window counts as none.
  audio_wakes=$(awk -v n=$((aw1 - aw0)) -v s="$secs" 'BEGIN {n = n < 0 ? 0 : n; printf "%.1f", n / s}')
}

for scale in 1 2; do
  echo "the panel open at scale $scale, 30 s in each state (CPU in % of one core):"
  KESP_SCALE=$scale "$build/kesp" >/dev/null 2>&1 &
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
  gl=no
  grep -qE 'libGL|libEGL|_dri\.so|libgallium|libLLVM' "/proc/$kesp/maps" && gl=yes
  page=no
  grep -q 'memfd:kesp-drive-page' "/proc/$kesp/maps" && page=yes
  echo "  OpenGL loaded: $gl; the drive's page mapped: $page; threads: $(awk '/^Threads/ {print $2}' "/proc/$kesp/status")"

  # A click first, as a user's would be: the sound device opens for it and
  # must close again by itself.
  key s
  sleep 1
  measure
  check "stopped: kesp" "$kesp_cpu" 1
  check "stopped: mscdex" "$mscdex_cpu" 1
  echo "  stopped: wake-ups a second: kesp $kesp_wakes, mscdex $mscdex_wakes"
  check_none "stopped: wake-ups a second of kesp's sound thread" "$audio_wakes"
  if [ "$scale" = 1 ]; then
    check_none "stopped: wake-ups a second of mscdex" "$mscdex_wakes"
    check_none "stopped: kesp's calls a second on the drive's socket" "$(socket_calls)"
  fi

  mpv=
  if [ "$scale" = 1 ] && [ -n "$have_mpv" ]; then
    KESP_MSCDEX_SOCKET=$dir/wav.sock "$build/mscdex" unload >/dev/null 2>&1 || true
    wait "$recorder" 2>/dev/null || true
    mpv --no-config --no-terminal --vo=null --ao=null --loop-file=inf "$dir/track1.wav" >/dev/null 2>&1 &
    mpv=$!
    pids+=($mpv)
  fi
  key p
  sleep 1
  "$build/mscdex" status | grep -q playing || { echo "FAIL: the disc does not play"; status=1; }
  measure "$mpv"
  check "playing: kesp" "$kesp_cpu" "$([ "$scale" = 1 ] && echo 3 || echo 1)"
  check "playing: mscdex" "$mscdex_cpu" 1
  echo "  playing: wake-ups a second: kesp $kesp_wakes, mscdex $mscdex_wakes"
  if [ "$scale" = 1 ]; then
    echo "  playing: kesp's calls a second on the drive's socket: $(socket_calls)"
    if [ -n "$mpv" ]; then
      both=$(awk -v a="$kesp_cpu" -v b="$mscdex_cpu" 'BEGIN {printf "%.2f", a + b}')
      if awk -v v="$both" -v g="$extra_cpu" 'BEGIN {exit !(v <= g)}'; then
        echo "  playing: kesp + mscdex: $both (goal <= mpv --vo=null --ao=null on the same PCM: $extra_cpu)"
      else
        echo "FAIL: playing: kesp + mscdex: $both (goal <= mpv --vo=null --ao=null on the same PCM: $extra_cpu)"
        status=1
      fi
      kill "$mpv" 2>/dev/null || true
    else
      echo "  (mpv is not installed: no comparison)"
    fi
  fi

  key a
  sleep 1.5  # the bars' wipe
  "$build/mscdex" status | grep -q paused || { echo "FAIL: the disc is not paused"; status=1; }
  measure
  check "paused: kesp" "$kesp_cpu" 1
  check "paused: mscdex" "$mscdex_cpu" 1
  echo "  paused: wake-ups a second: kesp $kesp_wakes, mscdex $mscdex_wakes"
  check "peak RSS of kesp (MB)" "$(awk '/^VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$kesp/status")" 20
  key s
  key q
  wait "$kesp" 2>/dev/null || true
done

for scale in 1 2; do
  echo "one present through the window at scale $scale (Xvfb):"
  KESP_SCALE=$scale "$build/bench/present_bench" --benchmark_min_time=0.5 2>&1 | grep -E "^BM_|^-|Benchmark"
done
exit $status
