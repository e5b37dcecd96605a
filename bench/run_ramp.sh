#!/usr/bin/env bash
# bench/run_ramp.sh [BUILD_DIR] [ROUNDS]: times rr_load_ramp of a 16384-point ramp into a Dunlin slot beside
# the very same register writes made bare through the register access (each page's two bytes, each word's
# two bytes), both into an in-process register device that only keeps what it is given. The two run
# interleaved, round after round; every figure is the median over the rounds of the thread's CPU time per
# load, with the spread (lowest to highest) beside it, and the machine's load is stated before and after.
# Ends with "ramp: <ratio>x register writes": the load's time over the bare writes' (goal: at most 1.2).
# BUILD_DIR (default build-bench) is configured in Release; ROUNDS defaults to 7.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-7}
"$here/build.sh" "$build" bench_ramp

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$build/bench/bench_ramp" "$tmp" "$rounds" <<'PY'
import json, os, statistics, subprocess, sys

bench, tmp, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
CASES = (("rr_load_ramp", "BM_rr_load_ramp"), ("register writes", "BM_bare_register_writes"))
GOAL = 1.2


def run_us(name):
    out = os.path.join(tmp, "ramp.json")
    subprocess.run([bench, "--benchmark_filter=^%s/" % name, "--benchmark_min_time=0.3", "--benchmark_format=json",
                    "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
    b = json.load(open(out))["benchmarks"][0]
    if b.get("error_occurred"):
        raise SystemExit("%s failed: %s" % (name, b.get("error_message", "")))
    return b["real_time"] * {"us": 1.0, "ms": 1e3, "ns": 1e-3, "s": 1e6}[b["time_unit"]]


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


print("machine: %d cores; load average (1, 5, 15 min) at start: %s" % (os.cpu_count(), load()))
times = {label: [] for label, _ in CASES}
for r in range(rounds):
    for label, name in CASES:
        times[label].append(run_us(name))

print("thread CPU time per load of 16384 points, in us: median of %d interleaved rounds [lowest-highest]" % rounds)
for label, _ in CASES:
    ts = times[label]
    print("%-16s %9.1f [%8.1f-%8.1f]  %6.1f ns a point" % (label, statistics.median(ts), min(ts), max(ts),
                                                          statistics.median(ts) * 1e3 / 16384))
ratio = statistics.median(times["rr_load_ramp"]) / statistics.median(times["register writes"])
print("load average at end: %s; goal: at most %.1fx, %s" % (load(), GOAL, "met" if ratio <= GOAL else "NOT met"))
print("ramp: %.2fx register writes" % ratio)
PY
