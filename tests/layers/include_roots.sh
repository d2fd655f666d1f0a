#!/usr/bin/env bash
# Compiles one-line files, each including a header with the include root of
# one library, and checks which of them build: an include up the layers (or
# from the drive into the player's side) must fail for want of the file, one
# down the layers must build. The rows that build show that a refusal comes
# from the root and not from a broken compile.
set -u
cxx=$1
roots=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# library            header                        expected
rows="
kesp_panel           app/player.h                  refused
kesp_panel           controls/buttons.h            refused
kesp_cd              panel/surface.h               refused
kesp_cd              drive/engine.h                refused
kesp_mouse           cd/audio.h                    refused
kesp_platform        cd/mscdex.h                   refused
kesp_platform        platform/sdl/sdl_clock.h      refused
kesp_app             drive/engine.h                refused
kesp_app             platform/wire/wire.h          refused
kesp_drive_core      drive/service/server.h        refused
kesp_drive_core      cd/mscdex.h                   refused
kesp_drive_core      platform/timer.h              refused
kesp_drive_service   app/player.h                  refused
kesp_wire            drive/engine.h                refused
kesp_replay          platform/wire/wire.h          refused
kesp_panel           cd/audio.h                    builds
kesp_app             controls/buttons.h            builds
kesp_drive_core      platform/device_request.h     builds
kesp_drive_core      platform/wire/control_blocks.h builds
kesp_replay          drive/engine.h                builds
kesp_drive_service   drive/engine.h                builds
kesp_drive_service   platform/wire/wire.h          builds
kesp_cd              platform/device_request.h     builds
"

while read -r library header expected; do
  [ -n "$library" ] || continue
  root=$roots/$library
  if [ ! -d "$root" ]; then
    echo "FAIL: no include root for $library"; failures=$((failures + 1)); continue
  fi
  printf '#include "%s"\n' "$header" >"$work/case.cpp"
  if "$cxx" -std=c++20 -fsyntax-only -I"$root" "$work/case.cpp" 2>"$work/err"; then
    got=builds
  elif grep -q "$header: No such file" "$work/err"; then
    got=refused
  else
    got="failed otherwise: $(head -3 "$work/err")"
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $library including $header: $got, not $expected"
    failures=$((failures + 1))
  fi
done <<<"$rows"

[ $failures -eq 0 ] || { echo "$failures row(s) failed"; exit 1; }
echo "all rows as expected"
