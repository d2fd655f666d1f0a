#!/usr/bin/env bash
# Every manual renders through man and groff without a single warning, and
# names every option of its program.
# Usage: manuals_test.sh MANDIR
set -uo pipefail
dir=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in man groff; do command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }; done

for page in kesp mscdex kesp-replay kesp-draw; do
  f=$dir/$page.1
  [ -f "$f" ] || { fail "no manual $f"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  warnings=$(groff -man -ww -z "$f" 2>&1)
  [ -z "$warnings" ] || fail "groff $page: $warnings"
done

# What each manual must mention, as rendered.
expect() {  # expect PAGE TEXT...
  local page=$1 text
  shift
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$dir/$page.1" 2>/dev/null | sed 's/\x08.//g')
  for word in "$@"; do
    grep -qF -- "$word" <<<"$text" || fail "$page(1) does not mention \"$word\""
  done
}
expect kesp /P /S /H --help --version KESP_MSCDEX_SOCKET XDG_RUNTIME_DIR NO_COLOR KESP_SCALE \
  mscdex.sock "Esc" "Right arrow" "Left arrow" "Alt+Z" "Alt+X" "Alt+M" "Ctrl+F2" \
  "1 2 3 4 5 6 7 8 9 0 ! @ # \$ % ^ & * ( ) _" "Power button" "Play button" "Stop button" \
  "Pause button" "Random button" "Program button" "Repeat button" "position slider" "clock readout"
expect mscdex --foreground --audio "wav:PATH" "pipe:PATH" "sampleformat=44100:16:2" --device --tracks status eject load unload --help --version \
  --lookup --musicbrainz-server --coverart-server --long --refresh "mscdex id" "title [N]" \
  mscdex.conf "lookup = yes" XDG_CONFIG_HOME XDG_CACHE_HOME "discs/ID.json" \
  KESP_MSCDEX_SOCKET XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS org.mpris.MediaPlayer2.kesp \
  "systemctl --user start mscdex" mscdex.service
expect kesp-replay --disc --time --no-mouse --out "wait" "key" "move" "click" "eject" "insert" "shot" \
  replay.log "request 3/12" "pointer hand" "end 0"
expect kesp-draw -o --pgm palette line box fill flood view unview arc capture put textcolour locate \
  print draw display numeral clock

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
