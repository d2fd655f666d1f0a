#!/usr/bin/env bash
# How soon a change of the drive's volume reaches what a listener gets
# (goal: within 50 ms): the service plays the demo disc into a named pipe
# (--audio pipe), a reader takes the samples as they come, and
# `mscdex volume 0` is sent ten times during play; each time, to the moment
# the first silenced sample arrives, counted at its place in the audio as it
# is played: from just before the verb starts (its own start included), and
# from its answer (the service has set the gain). The paced outputs pull 50 ms
# at a time and SDL's device asks for 2048 sample pairs (46 ms) a callback, so
# a change comes with the next pull.
set -euo pipefail
. "$(dirname "$0")/lib.bash" volume "${1:-build}"
fifo=$dir/fifo
start --audio pipe:"$fifo"

/usr/bin/python3 - "$mscdex" "$fifo" "$request" <<'PY'
import array, os, subprocess, sys, threading, time
mscdex, fifo, request = sys.argv[1:4]
chunks = []  # (arrival time, samples)
def reader():
    with open(fifo, "rb", buffering=0) as f:
        while True:
            data = f.read(65536)
            if not data:
                return
            chunks.append((time.monotonic(), data))
threading.Thread(target=reader, daemon=True).start()
subprocess.run([request, "play", "150", str(75 * 3000)], check=True)
time.sleep(1.0)
latencies = []
for _ in range(10):
    subprocess.run([mscdex, "volume", "100"], check=True, stdout=subprocess.DEVNULL)
    time.sleep(0.4)
    seen = len(chunks)
    t0 = time.monotonic()
    subprocess.run([mscdex, "volume", "0"], check=True, stdout=subprocess.DEVNULL)
    answered = time.monotonic()
    time.sleep(0.4)
    # The first run of 200 silent sample pairs after t0, and when a listener
    # playing the stream as it arrives hears it: the chunk's arrival plus the
    # audio before it in that chunk.
    found = None
    for at, data in chunks[seen:]:
        pcm = array.array("h", data[: len(data) // 4 * 4])
        run = 0
        for i in range(0, len(pcm), 2):
            run = run + 1 if pcm[i] == 0 and pcm[i + 1] == 0 else 0
            if run == 200:
                first = i // 2 - 199
                heard = max(at, t0) + first / 44100.0
                found = (heard - t0, max(heard - answered, 0.0))
                break
        if found is not None:
            break
    if found is None:
        print("FAIL: no silence reached the listener")
        sys.exit(1)
    latencies.append(found)
sent = sorted(1000 * a for a, _ in latencies)
done = sorted(1000 * b for _, b in latencies)
print("volume change to the listener over a pipe, from the verb's start: median %.1f ms, worst %.1f ms of 10"
      % (sent[5], sent[-1]))
print("  from the service's answer: median %.1f ms, worst %.1f ms (goal 50 ms)" % (done[5], done[-1]))
sys.exit(0 if done[-1] <= 50 else 1)
PY
