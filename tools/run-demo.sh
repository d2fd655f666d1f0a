#!/usr/bin/env bash
# `make run`: makes sure a drive service is running (the built-in demo disc when
# none is), then starts the player on it.
set -euo pipefail
build=${1:-build}
if ! "$build/mscdex" status >/dev/null 2>&1; then
  "$build/mscdex"
fi
"$build/kesp" 1
echo
echo "The demo disc plays on in the drive service. Stop it with:  $build/kesp /S"
echo "End the service with:  $build/mscdex unload"
