#!/usr/bin/env bash
# `make run`: makes sure a drive service is running (the built-in demo disc when
# none is), then opens the player's panel on it.
set -euo pipefail
build=${1:-build}
if ! "$build/mscdex" status >/dev/null 2>&1; then
  "$build/mscdex"
fi
"$build/kesp"
echo
echo "What plays goes on playing in the drive service. Stop it with:  $build/kesp /S"
echo "End the service with:  $build/mscdex unload"
