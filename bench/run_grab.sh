#!/usr/bin/env bash
# bench/run_grab.sh [BUILD_DIR]: times `grab 0` followed by `copy grab` in the console on the simulated
# demo instrument (640 x 480, 8 bits, 30 Hz, time scale 1) for N = 5 and 13 frames, from the moment the
# two lines are typed until the console answers the line after them, in one running console (the
# same line alone is timed too and taken off). Each pass starts right after the previous one has
# ended on a frame-clock tick, so it waits nearly a whole period for its first frame: the worst
# start. Prints the median and the worst of seven passes of each N against the goal, N frame periods
# plus one period of start latency plus 2 ms, and ends with "grab: ...". BUILD_DIR (default
# build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/grab.toml" <<TOML
time_scale = 1.0
[display]
png = "live.png"
[instrument]
family = "Dunlin"
board = "Dunlin"
config_dir = "$here/../demo"
calibration = "dunlin.cal"
[camera]
width = 640
height = 480
bits = 8
frame_rate = 30.0
noise = 0.7
[surface]
tilt = [1.5, 0.5]
power = 0.75
contrast = 0.85
TOML

/usr/bin/python3 - "$build/tinkra" "$tmp" "$here" <<'PY'
import os, statistics, sys

tinkra, tmp = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from console_typing import Console
env = dict(os.environ, WX_SIM=os.path.join(tmp, "grab.toml"), TMPDIR=tmp)
for name in ("WX_LIVE_PNG", "WX_CONFIG_DIR"):   # the scenario's picture and configuration folder
    env.pop(name, None)
console = Console(tinkra, env, tmp)
typed = console.typed
PERIOD_MS = 1000.0 / 30.0


typed('reset 1 "dunlin.cal"\nwindow default\nprint "ready"\n', "ready\n")
results = {}
for n in (5, 13):
    typed("di.nFrames = %d\ngrab 0\ncopy grab\nprint \"warm\"\n" % n, "warm\n")
    times = []
    for _ in range(7):
        alone = typed('print "mark"\n', "mark\n")
        times.append((typed('grab 0\ncopy grab\nprint "mark"\n', "mark\n") - alone) * 1e3)
    goal = n * PERIOD_MS + PERIOD_MS + 2.0
    results[n] = (statistics.median(times), max(times), goal)
    print("grab %2d frames 640x480 8 bits 30 Hz: median %6.1f ms, worst %6.1f ms, goal %6.1f ms" %
          (n, results[n][0], results[n][1], goal))
console.end()
within = all(median <= goal for median, _, goal in results.values())
print("grab: %s; median %s" % (", ".join("%d frames %.1f ms of %.1f ms" % (n, m, g) for n, (m, _, g) in results.items()),
                               "within the goal" if within else "OVER the goal"))
PY
