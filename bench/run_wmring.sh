#!/usr/bin/env bash
# bench/run_wmring.sh [BUILD_DIR]: times the in-place rotation of a 110-frame 640 x 480 wave-monitor ring beside a
# rotation by one frame done with memmove within the same buffer and one spare frame (the same bytes moved
# the same way), and prints the rotation's throughput as a fraction of memmove's (goal: at least 0.5).
# BUILD_DIR defaults to build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_wmring >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_wmring" --benchmark_out="$tmp/wmring.json" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
/usr/bin/python3 - "$tmp/wmring.json" <<'PY'
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rates[b["run_name"]] = b["bytes_per_second"]
ring, copy = rates["BM_ReorderRing"], rates["BM_MemmoveRingInPlace"]
print("wmring 110 x 640x480: rotation %6.2f GB/s  memmove in place %6.2f GB/s  %.2f of memmove (goal 0.5)" %
      (ring / 1e9, copy / 1e9, ring / copy))
PY
