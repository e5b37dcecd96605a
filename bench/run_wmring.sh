#!/usr/bin/env bash
# bench/run_wmring.sh [BUILD_DIR]: times the in-place rotation of a 110-frame 640 x 480 wave-monitor ring beside a
# rotation by one frame done with memmove within the same buffer and one spare frame (the same bytes moved
# the same way), and prints the rotation's throughput as a fraction of memmove's (goal: at least 0.5): the
# median of 9 repetitions of each, run in a random interleaved order so that a change in the machine's load
# falls on both, with the spread (lowest to highest) and the load before and after. BUILD_DIR defaults to
# build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_wmring

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$build/bench/bench_wmring" "$tmp/wmring.json" <<'PY'
import json, os, statistics, subprocess, sys

bench, out = sys.argv[1], sys.argv[2]
print("load before: %.2f %.2f %.2f" % os.getloadavg())
subprocess.run([bench, "--benchmark_out=" + out, "--benchmark_out_format=json", "--benchmark_repetitions=9",
                "--benchmark_enable_random_interleaving=true"], check=True, stdout=subprocess.DEVNULL)
print("load after: %.2f %.2f %.2f" % os.getloadavg())
rates = {}
for b in json.load(open(out))["benchmarks"]:
    if b.get("run_type") == "iteration":
        rates.setdefault(b["run_name"], []).append(b["bytes_per_second"] / 1e9)
ring, copy = rates["BM_ReorderRing"], rates["BM_MemmoveRingInPlace"]
print("wmring 110 x 640x480: rotation %6.2f GB/s [%.2f-%.2f]  memmove in place %6.2f GB/s [%.2f-%.2f]  "
      "%.2f of memmove (goal 0.5)" % (statistics.median(ring), min(ring), max(ring), statistics.median(copy),
                                      min(copy), max(copy), statistics.median(ring) / statistics.median(copy)))
PY
