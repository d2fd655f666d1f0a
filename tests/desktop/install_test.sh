#!/usr/bin/env bash
# `make install` into a staging DESTDIR puts every file in its place, the
# installed programs run from there, and `make uninstall` takes it all away.
# Usage: install_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
src=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
stage=$work/stage
prefix=/usr/local
manifest=$build/install_manifest.txt
# A developer's own install keeps its manifest, so that its uninstall still works.
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
service=
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make -s -C "$src" install INSTALL_BUILD="$build" JOBS=2 PREFIX="$prefix" DESTDIR="$stage" >"$work/install.log" 2>&1 ||
  { echo "FAIL: make install:"; cat "$work/install.log"; exit 1; }

root=$stage$prefix
for f in bin/kesp bin/mscdex bin/kesp-draw bin/kesp-launch share/applications/kesp.desktop \
         share/icons/hicolor/48x48/apps/kesp.png share/icons/hicolor/128x128/apps/kesp.png \
         share/icons/hicolor/256x256/apps/kesp.png share/icons/hicolor/scalable/apps/kesp.svg \
         lib/systemd/user/mscdex.service share/man/man1/kesp.1 share/man/man1/mscdex.1 \
         share/man/man1/kesp-replay.1 share/man/man1/kesp-draw.1 \
         share/doc/kesp/LICENSE share/doc/kesp/NOTICE share/doc/kesp/FONT-LICENSE; do
  [ -f "$root/$f" ] || fail "not installed: $prefix/$f"
done
for f in kesp mscdex kesp-draw kesp-launch; do [ -x "$root/bin/$f" ] || fail "$f is not executable"; done
if [ -f "$build/kesp-replay" ]; then [ -x "$root/bin/kesp-replay" ] || fail "kesp-replay not installed"; fi
grep -qx "ExecStart=$prefix/bin/mscdex --foreground --device" "$root/lib/systemd/user/mscdex.service" ||
  fail "unit: $(grep ExecStart "$root/lib/systemd/user/mscdex.service")"
grep -qx "Restart=on-failure" "$root/lib/systemd/user/mscdex.service" || fail "unit restarts"
if command -v systemd-analyze >/dev/null; then
  out=$(systemd-analyze verify --man=no "$root/lib/systemd/user/mscdex.service" 2>&1 | grep -v "is not executable\|No such file\|Command .* is not")
  [ -z "$out" ] || fail "systemd-analyze: $out"
fi

# The installed programs, run from the staging folder.
v=$("$root/bin/kesp" --version) || fail "kesp --version failed"
[ "$v" = "kesp (KESP) $(sed -n 's/^project(kesp VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ] ||
  fail "kesp --version: $v"
export KESP_MSCDEX_SOCKET=$work/mscdex.sock
"$root/bin/mscdex" --foreground --audio null >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 1200); do "$root/bin/mscdex" status >/dev/null 2>&1 && break; sleep 0.05; done
s=$("$root/bin/mscdex" status 2>&1)
case $s in "mscdex: demo disc in drive D:, tray closed, stopped, track 1 index 1 at 00:00:00, disc 00:02:00"*) ;; *) false ;; esac ||
  fail "installed mscdex status: $s"
"$root/bin/mscdex" unload >/dev/null
wait "$service" || fail "installed mscdex ended with $?"
service=

# The launcher starts a service where none runs (no drive here: the demo
# disc) and then the panel; a stand-in panel records that it ran.
mkdir -p "$work/bin"
cp "$root/bin/kesp-launch" "$root/bin/mscdex" "$work/bin/"
printf '#!/bin/sh\necho "panel $*" >"%s/panel.ran"\n' "$work" >"$work/bin/kesp"
chmod +x "$work/bin/kesp"
"$work/bin/kesp-launch" /media/cdrom || fail "kesp-launch failed"
[ "$(cat "$work/panel.ran" 2>/dev/null)" = "panel /P" ] ||
  fail "the launcher did not open the panel on what plays (/P alone)"
"$root/bin/mscdex" status >/dev/null 2>&1 || fail "the launcher started no drive service"
"$root/bin/mscdex" unload >/dev/null 2>&1

make -s -C "$src" uninstall INSTALL_BUILD="$build" DESTDIR="$stage" >"$work/uninstall.log" 2>&1 ||
  { fail "make uninstall:"; cat "$work/uninstall.log"; }
left=$(find "$stage" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
