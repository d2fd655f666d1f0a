#!/usr/bin/env bash
# The disc's titles end to end: mscdex looks discs up on a stand-in for the
# MusicBrainz web service on 127.0.0.1 (never the internet), keeps what it
# learns in its cache, and shows the titles in status, `title N` and the
# desktop's media controls (on a private session bus).
# Usage: titles_test.sh MSCDEX WEB_SERVICE.py
set -uo pipefail

mscdex=$1
web=$2
for tool in dbus-run-session playerctl /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh test)"; exit 1; }
done
if [ "${3:-}" != --on-bus ]; then
  exec dbus-run-session -- bash "$0" "$mscdex" "$web" --on-bus 2> >(grep -v "Failed to set fd limit" >&2)
fi

work=$(mktemp -d)
export KESP_MSCDEX_SOCKET=$work/mscdex.sock XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export NO_COLOR=1
cache=$work/cache/kesp/discs
pids=()
cleanup() {
  "$mscdex" unload >/dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The text goes to grep as a here-string: piped from echo, grep -q may end at
# its first match before echo has written the rest, and with pipefail the
# echo that meets the closed pipe would fail the check.
has() {  # has WHAT TEXT REGEX
  grep -qE -- "$3" <<<"$2" || { fail "$1: no /$3/ in:"; echo "$2"; }
}
hasnt() {
  ! grep -qE -- "$3" <<<"$2" || { fail "$1: /$3/ should not be in:"; echo "$2"; }
}

mkdir -p "$work/web/discid" "$work/web/release" "$work/config/kesp"
/usr/bin/python3 "$web" "$work/web" &
pids+=($!)
for _ in $(seq 1200); do [ -s "$work/web/port" ] && break; sleep 0.05; done
url=http://127.0.0.1:$(cat "$work/web/port")

start_service() {  # start_service ARGS...: a foreground service, ready for verbs
  "$mscdex" --foreground --audio null "$@" >>"$work/service.out" 2>>"$work/service.err" &
  service=$!
  pids+=($service)
  for _ in $(seq 1200); do "$mscdex" status >/dev/null 2>&1 && return; sleep 0.05; done
  fail "the service did not start: $(cat "$work/service.err")"
}
stop_service() {
  "$mscdex" unload >/dev/null
  wait "$service"
}
# Waits until the disc in the drive is identified: the service works its ID
# out after the load has answered, and a busy machine may take its time.
identified() {
  for _ in $(seq 1200); do "$mscdex" id >/dev/null 2>&1 && return; sleep 0.05; done
  fail "the disc was never identified: $("$mscdex" id 2>&1)"
}
load() {  # load TRACKS: a tone disc, and its disc ID in $id
  "$mscdex" load --tracks "$1" >/dev/null || fail "load --tracks $1"
  identified
  id=$("$mscdex" id | cut -d' ' -f1)
}
# The long status once the disc is identified and the lookup has ended (the
# slow case takes 5 s; only a hung run waits the whole minute).
settled() {
  local s
  for _ in $(seq 1200); do
    s=$("$mscdex" status --long 2>&1)
    grep -qE "looking up|disc ID not known yet" <<<"$s" || { echo "$s"; return; }
    sleep 0.05
  done
  echo "$s"
}
lookup() {  # lookup [--refresh]: asks and waits for the answer
  "$mscdex" lookup "$@" >/dev/null
  settled
}
requests() { grep -c "/ws/2/discid/$1?" "$work/web/requests.log" 2>/dev/null; }

# answer ID STATUS FILE-OF-BODY...: what the stand-in answers for ID.
answer() {
  cp "$3" "$work/web/discid/$1.json"
  echo "$2" >"$work/web/discid/$1.status"
}
# release MBID TITLE ARTIST DISC-ID "LEN_MS:TITLE,..." COVER(true/false):
# one release in the web service's JSON form, on stdout.
release() {
  /usr/bin/python3 - "$@" <<'PY'
import json, sys
mbid, title, artist, disc, tracks, cover = sys.argv[1:7]
items = [t.split(":", 1) for t in tracks.split(",")]
print(json.dumps({
  "id": mbid, "title": title, "status": "Official", "date": "1999-04-01", "country": "GB",
  "artist-credit": [{"name": artist, "joinphrase": "", "artist": {"id": "00000000-0000-4000-8000-0000000000aa", "name": artist}}],
  "cover-art-archive": {"artwork": cover == "true", "front": cover == "true", "back": False, "count": 1},
  "media": [{"position": 1, "format": "CD", "track-count": len(items),
             "discs": [{"id": disc, "sectors": 0}],
             "tracks": [{"id": "00000000-0000-4000-8000-1%011d" % i, "number": str(i + 1), "position": i + 1,
                         "title": t, "length": int(ms),
                         "recording": {"id": "00000000-0000-4000-8000-2%011d" % i, "title": t, "length": int(ms)}}
                        for i, (ms, t) in enumerate(items)]}]}))
PY
}
answer_with() {  # answer_with ID RELEASE-JSON...: a 200 answer with those releases
  local id=$1
  shift
  local list
  list=$(printf '%s\n' "$@" | paste -sd, -)
  echo "{\"id\": \"$id\", \"sectors\": 0, \"offset-count\": 0, \"offsets\": [], \"releases\": [$list]}" \
    >"$work/web/discid/$id.json"
  rm -f "$work/web/discid/$id.status"
}

# Settings and servers that are refused before anything starts.
"$mscdex" --musicbrainz-server ftp://example.org >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q "is not an http:// or https:// URL" "$work/err" || fail "an ftp server was not refused"
echo "lookup = sometimes" >"$work/config/kesp/mscdex.conf"
"$mscdex" --foreground --audio null >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q "mscdex.conf line 1: lookup takes yes or no" "$work/err" ||
  fail "a bad settings line was not refused: $(cat "$work/err")"
rm "$work/config/kesp/mscdex.conf"

# Lookup is off by default: a new disc is identified and nothing is asked.
start_service --musicbrainz-server "$url" --coverart-server "$url"
load 100,200,150
one=$id
s=$(settled)
has "lookup off" "$s" "^disc ID $one \\(MusicBrainz\\), [0-9a-f]{8} \\(freedb\\)$"
has "lookup off" "$s" "^titles not looked up"
[ -e "$work/web/requests.log" ] && fail "a request was made with lookup off: $(cat "$work/web/requests.log")"

# One release, with a front cover.
release 11111111-1111-4111-8111-111111111111 "Album One" "The Band" "$one" \
  "100000:First,200000:Second,150000:Third" true >"$work/r1"
answer_with "$one" "$(cat "$work/r1")"
printf '\x89PNG\r\n\x1a\nnot a real picture, but a PNG by its first bytes' \
  >"$work/web/release/11111111-1111-4111-8111-111111111111"
playerctl -p kesp play 2>/dev/null
s=$(lookup)
has "one release" "$s" "^titles from MusicBrainz$"
has "one release" "$s" "\"Album One\" by The Band"
has "one release" "$s" "^track 1, start 00:02:00, length 01:40:00, \"First\"$"
has "one release" "$s" "^track 3, start 05:02:00, length 02:30:00, \"Third\"$"
has "one release: play goes on" "$s" "playing, track 1"
has "title verb" "$("$mscdex" title 2)" "^track	2	01:42:00	03:20:00	Second	$"
has "title verb" "$("$mscdex" title)" "^album	1	3	07:30:00	Album One	The Band$"
[ -f "$cache/$one.json" ] || fail "no cache file $cache/$one.json"
[ -f "$cache/$one-front.png" ] || fail "no cover picture $cache/$one-front.png"
grep -q "^/ws/2/discid/$one?inc=artists+recordings&fmt=json KESP-mscdex/" "$work/web/requests.log" ||
  fail "the request or its User-Agent is not what MusicBrainz asks for: $(cat "$work/web/requests.log")"
meta=$(playerctl -p kesp metadata 2>&1)
has "desktop" "$meta" "xesam:title +First$"
has "desktop" "$meta" "xesam:album +Album One$"
has "desktop" "$meta" "xesam:artist +The Band$"
has "desktop" "$meta" "mpris:artUrl +file://$cache/$one-front.png$"
has "desktop" "$meta" "mpris:length +100000000$"
has "already" "$("$mscdex" lookup 2>&1)" "was looked up already"

# Two releases: the one whose track lengths fit wins, the other is named.
load 120,240,60,90
two=$id
release 22222222-2222-4222-8222-000000000001 "Wrong Lengths" "Someone" "$two" \
  "60000:a,60000:b,240000:c,120000:d" false >"$work/ra"
release 22222222-2222-4222-8222-000000000002 "Right Lengths" "Anyone" "$two" \
  "120000:One,240500:Two,59800:Three,90000:Four" false >"$work/rb"
answer_with "$two" "$(cat "$work/ra")" "$(cat "$work/rb")"
s=$(lookup)
has "two releases" "$s" "\"Right Lengths\" by Anyone"
has "two releases" "$s" "^other releases with this disc:$"
has "two releases" "$s" "^  Wrong Lengths by Someone \\(1999-04-01, GB\\)$"
has "two releases" "$s" "^track 4, .*\"Four\"$"
[ -e "$cache/$two-front.png" ] || [ -e "$cache/$two-front.jpg" ] && fail "a cover was fetched without one"

# Not found: said, cached, and not asked again.
load 30,30
s=$(lookup)
has "not found" "$s" "^not in MusicBrainz$"
grep -q '"found": false' "$cache/$id.json" || fail "not found was not cached"
"$mscdex" lookup >/dev/null 2>&1
[ "$(requests "$id")" -eq 1 ] || fail "a disc not found was asked for again"

# Failures: one line each, nothing cached, play untouched.
fails() {  # fails WHAT TRACKS SETUP PATTERN: SETUP ID writes the stand-in's answer
  load "$2"
  "$3" "$id"
  playerctl -p kesp play 2>/dev/null
  local s
  "$mscdex" lookup >/dev/null
  # The verb has answered, and the status answers too while the slow web
  # service holds its answer back: the lookup is on a thread of its own.
  [ "$1" = slow ] && has "$1: meanwhile" "$("$mscdex" status)" ", playing, track 1 .*; looking up the titles$"
  s=$(settled)
  has "$1" "$s" "^lookup failed: $4"
  [ "$(echo "$s" | grep -c "lookup failed")" -eq 1 ] || fail "$1: more than one line"
  [ -e "$cache/$id.json" ] && fail "$1: a failure was cached"
}
busy() { echo '{"error": "Your requests are exceeding the allowable rate limit."}' >"$work/web/discid/$1.json"; echo 503 >"$work/web/discid/$1.status"; }
slow() { echo '{"releases": []}' >"$work/web/discid/$1.json"; echo 7 >"$work/web/discid/$1.delay"; }
malformed() { echo '{"releases": [{"id": ' >"$work/web/discid/$1.json"; }
oversized() { /usr/bin/python3 -c 'print("{\"releases\": [], \"pad\": \"" + "x" * (5 << 20) + "\"}")' >"$work/web/discid/$1.json"; }
server_error() { echo '{}' >"$work/web/discid/$1.json"; echo 500 >"$work/web/discid/$1.status"; }
fails "refused" 31,31 busy "MusicBrainz is busy or refused the request \\(HTTP 503\\)"
has "refused: play goes on" "$("$mscdex" status)" ", playing, track 1"
fails "slow" 32,32 slow "no answer within 5 s$"
fails "malformed" 33,33 malformed "MusicBrainz's answer cannot be read \\(the answer is not JSON\\)$"
fails "oversized" 34,34 oversized "the answer is larger than 4 MiB$"
fails "server error" 35,35 server_error "MusicBrainz answered HTTP 500$"
has "after the failures: play goes on" "$("$mscdex" status)" ", playing, track 1"

# Huge fields with control characters: cut and cleaned.
load 36,36
/usr/bin/python3 - "$id" >"$work/web/discid/$id.json" <<'PY'
import json, sys
print(json.dumps({"releases": [{"id": "33333333-3333-4333-8333-333333333333",
  "title": "Bell\u0007 and \u001b[31mred\u001b[0m", "artist-credit": [{"name": "N" * 200000}],
  "media": [{"discs": [{"id": sys.argv[1]}], "tracks": [{"title": "T" * 100000, "length": 36000},
                                                       {"title": "ok\r\nnot a new line", "length": 36000}]}]}]}))
PY
s=$(lookup)
has "huge fields" "$s" "\"Bell and \\[31mred\\[0m\" by N{1024}; "
has "huge fields" "$s" "^track 1, start 00:02:00, length 00:36:00, \"T{1024}\"$"
has "huge fields" "$s" "^track 2, .*\"oknot a new line\"$"
echo "$s" | LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' && fail "huge fields: control characters came through"

# An album folder is a disc, with its titles from the files' tags; a folder
# that makes no disc leaves the old one in the drive.
mkdir -p "$work/album/extras" "$work/empty"
for n in 1 2 10; do
  sox -D -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth "$n" sine 440 vol 0.1
  flac -s -f -o "$work/album/$n.flac" --tag="TITLE=Song $n" --tag=ARTIST=Folk --tag=ALBUM=Folder "$work/tone.wav"
done
echo "words" >"$work/empty/readme.txt"
has "album folder" "$("$mscdex" load "$work/album" 2>&1)" "^mscdex: album folder $work/album in drive D:$"
s=$(settled)
has "album folder" "$s" "\"Folder\" by Folk"
has "album folder" "$s" "^track 2, start 00:03:00, length 00:02:00, \"Song 2\"$"
has "album folder" "$s" "^track 3, start 00:05:00, length 00:10:00, \"Song 10\"$"
has "album folder" "$s" "^disc ID $("$mscdex" id | cut -d' ' -f1) "
folderId=$("$mscdex" id)
load 1,2,10
[ "$("$mscdex" id)" = "$folderId" ] || fail "a folder and a tone disc of the same table differ in ID"
has "empty folder" "$("$mscdex" load "$work/empty" 2>&1)" "holds no audio files"
has "empty folder: the old disc stays" "$("$mscdex" status)" "^mscdex: tone test disc, 3 tracks in drive"

# A corrupt cache file and another disc's file are ignored with one line.
load 37,37
corrupt=$id
stop_service
printf '{"format": "kesp disc titles 1", "disc": "%s", "found": tr' "$corrupt" >"$cache/$corrupt.json"
start_service --musicbrainz-server "$url" --coverart-server "$url"
load 37,37
s=$(settled)
has "corrupt cache" "$s" "^ignored the cache file $cache/$corrupt.json: it is not JSON$"
has "corrupt cache" "$s" "^titles not looked up"
cp "$cache/$one.json" "$cache/$corrupt.json"
load 100,200,150
load 37,37
has "foreign cache" "$(settled)" "^ignored the cache file $cache/$corrupt.json: it is for another disc$"
stop_service

# With lookup on in the settings file: a cached disc comes from the cache
# and is not asked for again; a new one is looked up by itself; --refresh
# asks again.
printf '# titles\nlookup = yes\nmusicbrainz-server = %s\ncoverart-server = %s\n' "$url" "$url" \
  >"$work/config/kesp/mscdex.conf"
start_service
load 100,200,150
s=$(settled)
has "cached" "$s" "^titles from MusicBrainz \\(cached\\)$"
has "cached" "$s" "\"Album One\" by The Band"
[ "$(requests "$one")" -eq 1 ] || fail "a cached disc was asked for again"
has "cached cover" "$(playerctl -p kesp metadata mpris:artUrl 2>&1)" "^file://$cache/$one-front.png$"
load 45,50
new=$id
release 44444444-4444-4444-8444-444444444444 "By Itself" "Auto" "$new" "45000:Ay,50000:Bee" false >"$work/r4"
answer_with "$new" "$(cat "$work/r4")"
# The answer is written after the load, so the first (automatic) lookup may
# have found nothing; --refresh asks again for certain.
s=$(settled)
grep -q "By Itself" <<<"$s" || s=$(lookup --refresh)
has "lookup on" "$s" "\"By Itself\" by Auto"
load 100,200,150
s=$(lookup --refresh)
has "refresh" "$s" "^titles from MusicBrainz$"
[ "$(requests "$one")" -eq 2 ] || fail "--refresh did not ask again"
stop_service

[ $failures -eq 0 ] && echo "titles: all passed"
exit $((failures > 0))
