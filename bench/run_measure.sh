#!/usr/bin/env bash
# bench/run_measure.sh [BUILD_DIR] [ROUNDS]: times the measurement road in-process on the simulated demo
# instrument (time scale 1): acquire 0 0 of 5 frames, then convert, connect, fit, remove and ptov, on the
# demo's 640 x 480 camera and on the same camera made 2048 x 2048, ROUNDS rounds on each (default 15). The
# two cameras take turns in three passes of ROUNDS/3 rounds each (at least 3), so that a change in the
# machine's load falls on both; each process runs the road once unmeasured first (bench/measure_bench.cpp).
# A round's analysis steps count the thread's CPU time, its acquire the wall time less the world's frame
# delivery. Prints each pass, the medians over all rounds and the machine's load before and after. Ends with
# "measure: <median ms> ms (goal 16.7 ms); 2048x2048: <median ms> ms, <r>x the cost per pixel (goal 1.5)",
# the first goal being a tenth of 5 frame periods at 30 Hz, the second that the road's cost per pixel grows
# at most half again from 640 x 480 to 2048 x 2048 (the ratio of the two medians; the passes' own ratios are
# shown as its spread). BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-15}
"$here/build.sh" "$build" bench_measure tinkra
build=$(cd "$build" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$here/demo_cameras.sh"
demo_cameras "$tmp"   # scenario.toml and large.toml, the same instrument with a 2048 x 2048 camera
cd "$tmp"
/usr/bin/python3 - "$build" "$tmp" "$rounds" <<'PY'
import os, re, statistics, subprocess, sys

build, tmp, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
PASSES = 3
per_pass = max(rounds // PASSES, 3)
CAMERAS = (("640x480", "scenario.toml", 640 * 480), ("2048x2048", "large.toml", 2048 * 2048))
env = dict(os.environ, LD_LIBRARY_PATH=build, WX_CONFIG_DIR=tmp, WX_RAMPS_DIR=os.path.join(tmp, "ramps"), TMPDIR=tmp)


def road(scenario):
    """The library times of one process's rounds, and the medians of its steps as it prints them."""
    out = subprocess.run([os.path.join(build, "bench", "bench_measure"), os.path.join(tmp, scenario), str(per_pass)],
                         env=env, cwd=tmp, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit("bench_measure %s failed:\n%s%s" % (scenario, out.stdout, out.stderr))
    times = [float(t) for t in re.findall(r"^round +\d+: +([0-9.]+) ms of the library", out.stdout, re.M)]
    steps = re.findall(r"^  (\S.*\S) +([0-9.]+) ms$", out.stdout, re.M)
    return times, steps


print("load before: %.2f %.2f %.2f" % os.getloadavg())
all_times = {name: [] for name, _, _ in CAMERAS}
pass_ratios = []
for p in range(PASSES):
    medians = {}
    for name, scenario, pixels in CAMERAS:
        times, steps = road(scenario)
        all_times[name] += times
        medians[name] = statistics.median(times)
        print("pass %d %-9s: median %8.2f ms [%.2f-%.2f] (%s)" %
              (p + 1, name, medians[name], min(times), max(times),
               ", ".join("%s %s" % (step.strip(), ms) for step, ms in steps)))
    pass_ratios.append((medians["2048x2048"] / (2048 * 2048)) / (medians["640x480"] / (640 * 480)))
print("load after: %.2f %.2f %.2f" % os.getloadavg())
small, large = statistics.median(all_times["640x480"]), statistics.median(all_times["2048x2048"])
ratio = (large / (2048 * 2048)) / (small / (640 * 480))
print("per pixel: %.1f ns at 640x480, %.1f ns at 2048x2048 (medians of %d rounds each); passes %.2fx-%.2fx" %
      (small * 1e6 / (640 * 480), large * 1e6 / (2048 * 2048), len(all_times["640x480"]), min(pass_ratios),
       max(pass_ratios)))
print("measure: %.2f ms (goal 16.7 ms); 2048x2048: %.2f ms, %.2fx the cost per pixel (goal 1.5)" % (small, large, ratio))
PY
