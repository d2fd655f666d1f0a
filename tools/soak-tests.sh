#!/usr/bin/env bash
# Soaks the test suite: runs the whole of it N times in a row (default 20),
# pinned to two cores (taskset -c 0,1, or SOAK_CORES) that stress-ng keeps
# busy with one CPU hog each, and ctest running four at a time, twice the
# cores the tests have. The other cores are left to whatever else the machine
# does. A test that depends on time or load fails here sooner or later.
# Stops at the first failing run and names its failing tests; their output is
# kept in BUILD/soak/run-K.log.
# Usage: tools/soak-tests.sh [N] [BUILD]   (BUILD defaults to build/, built first)
set -euo pipefail
runs=${1:-20}
build=${2:-build}
cores=${SOAK_CORES:-0,1}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
case $runs in '' | *[!0-9]*) echo "usage: tools/soak-tests.sh [N] [BUILD]" >&2; exit 2 ;; esac
command -v stress-ng >/dev/null || { echo "soak: stress-ng is missing (tools/install-deps.sh test)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "soak: taskset is missing (util-linux)" >&2; exit 1; }

if [ ! -f "$build/build.ninja" ]; then cmake -S . -B "$build" -G Ninja >/dev/null; fi
cmake --build "$build" -j "$(nproc)"

log=$build/soak
mkdir -p "$log"
load=
cleanup() { [ -n "$load" ] && kill "$load" 2>/dev/null && wait "$load" 2>/dev/null; true; }
trap cleanup EXIT
# One CPU hog for each of the tests' cores, on those cores, for as long as the soak.
hogs=$(taskset -c "$cores" nproc)
taskset -c "$cores" stress-ng --cpu "$hogs" --timeout 0 --quiet >/dev/null 2>&1 &
load=$!

passed=0
for k in $(seq "$runs"); do
  start=$SECONDS
  if (cd "$build" && taskset -c "$cores" ctest -j 4 --timeout 300 --output-on-failure) >"$log/run-$k.log" 2>&1; then
    passed=$((passed + 1))
    echo "soak: run $k of $runs passed ($((SECONDS - start)) s)"
  else
    echo "soak: run $k of $runs FAILED ($((SECONDS - start)) s); its failing tests:"
    sed -n '/The following tests FAILED:/,$p' "$log/run-$k.log" | grep -E '^\s+[0-9]+ - ' || tail -5 "$log/run-$k.log"
    echo "soak: $passed passed, 1 failed (output in $log/run-$k.log)"
    exit 1
  fi
done
echo "soak: $passed passed, 0 failed"
