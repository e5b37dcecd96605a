#!/usr/bin/env bash
# bench/run_wmgrab.sh [BUILD_DIR]: times `ac_acquire()` in the console on the WsHvt demo (its HVT board and
# wave monitor, 640 x 480, 8 bits, 30 Hz, time scale 1): the monitor's sweep of the selected ramp's
# buckets grabbed into the ring, found by "BS?" and rotated into place, then copied into the intensity
# matrix. The gain control and the ramp calibration are off, so one sweep is timed, and so is live video:
# live video coming back after the grab has the simulated acquisition manager render the first live frame
# for the display, which the console waits for (the simulator's time, not the program's). From the moment the line is typed until the console answers the line after it, in one
# running console (the same line alone is timed too and taken off). Prints the median and the worst of
# eleven passes and the machine's load before and after, against the goal: the monitor's start delay +
# the sweep + 3 frame periods + 5 ms, and ends with "wmgrab: ...".
# BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
demo=$(cd "$here/../demo" && pwd)
# The demo scenario at time scale 1, its calibration and ramps read from the demo folder.
sed -e 's/^time_scale = .*/time_scale = 1.0/' -e "s|^config_dir = .*|config_dir = \"$demo\"|" \
    "$demo/scenarios/wshvt.toml" >"$tmp/wshvt.toml"

/usr/bin/python3 - "$build/tinkra" "$tmp" <<'PY'
import os, re, statistics, subprocess, sys, time

tinkra, tmp = sys.argv[1], sys.argv[2]
env = dict(os.environ, WX_SIM=os.path.join(tmp, "wshvt.toml"), TMPDIR=tmp)
for name in ("WX_LIVE_PNG", "WX_CONFIG_DIR", "WX_RAMPS_DIR"):   # the scenario's folders
    env.pop(name, None)
console = subprocess.Popen([tinkra], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, cwd=tmp, bufsize=0)
PERIOD_MS = 1000.0 / 30.0
START_FRAMES = 2   # the simulated monitor starts a sweep this many frames after it is asked for


def typed(text, answer):
    """Seconds from typing the text until the console has printed the answer, and what it printed."""
    start = time.perf_counter()
    console.stdin.write(text.encode())
    seen = b""
    while answer.encode() not in seen:
        more = os.read(console.stdout.fileno(), 65536)
        if not more:
            raise SystemExit("the console ended: " + seen.decode(errors="replace"))
        seen += more
    elapsed = time.perf_counter() - start
    if b"Error" in seen or b"early" in seen:
        raise SystemExit("the console reported: " + seen.decode(errors="replace"))
    return elapsed, seen.decode(errors="replace")


_, out = typed('reset 1 "wshvt.cal"\nreset inst 1\nwindow default\ndg_ac_defaults()\n'
               'di.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = ri.rampGain\ndi.ac.ramp_gain_dflt = rh.rampGainDflt\n'
               'di.ac.avg_count = 1\ndi.ac.sw_llc = 0\ndi.ac.ramp_cal = 0\nfg_grab_live(0)\nprint "buckets"; rh.nBuckets\n', "\n")
while not re.search(r"buckets *\d+\n", out):
    _, more = typed("", "\n")
    out += more
buckets = int(re.search(r"buckets *(\d+)\n", out).group(1))
typed('ac_acquire()\nprint "warm"\n', "warm\n")
times = []
print("load before: %.2f %.2f %.2f" % os.getloadavg())
for _ in range(11):
    alone, _ = typed('print "mark"\n', "mark\n")
    took, _ = typed('ac_acquire()\nprint "mark"\n', "mark\n")
    times.append((took - alone) * 1e3)
console.stdin.close()
console.wait()
print("load after: %.2f %.2f %.2f" % os.getloadavg())
goal = (START_FRAMES + buckets + 3) * PERIOD_MS + 5.0
median, worst = statistics.median(times), max(times)
print("wmgrab %d-bucket sweep 640x480 8 bits 30 Hz: median %6.1f ms, worst %6.1f ms, goal %6.1f ms" %
      (buckets, median, worst, goal))
print("wmgrab: %d buckets %.1f ms of %.1f ms; median %s" %
      (buckets, median, goal, "within the goal" if median <= goal else "OVER the goal"))
PY
