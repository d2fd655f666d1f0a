#!/bin/bash
# Measures the real click: SDL's disk audio driver writes the PCM that the
# speaker binding produces (signed 16-bit mono), and the wave is checked for
# its frequency (counted from its rising edges, about 6280 Hz after the timer
# divisor 190) and its lengths (38 units of 1/22 tick, about 94.9 ms of tone,
# then 5 units, about 12.5 ms, of silence before the next click).
set -euo pipefail
probe="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/click.raw" "$probe")
/usr/bin/python3 - "$work/click.raw" "$rate" <<'PY'
import array, sys
path, rate = sys.argv[1], int(sys.argv[2])
pcm = array.array('h')
with open(path, 'rb') as f:
    pcm.frombytes(f.read())
if sys.byteorder == 'big':
    pcm.byteswap()
units_per_second = 18.2065 * 22

# Runs of sound: stretches of non-zero samples, split where the wave is
# silent for more than a few periods.
runs, start, last = [], None, None
for i, v in enumerate(pcm):
    if v != 0:
        if start is None:
            start = i
        elif i - last > 50:
            runs.append((start, last))
            start = i
        last = i
if start is not None:
    runs.append((start, last))
if len(runs) != 2:
    sys.exit(f"expected two clicks, found {len(runs)} runs of sound: {runs[:5]}")

failed = False
def check(what, value, want, tolerance, unit):
    global failed
    ok = abs(value - want) <= tolerance
    failed |= not ok
    print(f"{what}: {value:.2f} {unit} (want {want:.2f} ± {tolerance} {unit}) {'ok' if ok else 'WRONG'}")

for n, (a, b) in enumerate(runs):
    rising = [i for i in range(a + 1, b + 1) if pcm[i - 1] <= 0 < pcm[i]]
    if pcm[a] > 0:
        rising.insert(0, a)
    hz = (len(rising) - 1) * rate / (rising[-1] - rising[0])
    check(f"click {n + 1} frequency", hz, 1193180 / 190, 15, "Hz")
    check(f"click {n + 1} tone", (b - a + 1) * 1000 / rate, 38 * 1000 / units_per_second, 0.3, "ms")
gap = (runs[1][0] - runs[0][1] - 1) * 1000 / rate
check("silence after the tone", gap, 5 * 1000 / units_per_second, 0.3, "ms")
sys.exit(1 if failed else 0)
PY
