#!/usr/bin/env bash
# bench/run_agc.sh [BUILD_DIR]: times the CAN gain control's per-frame search (histogram and the scan for
# the level where the brightest 100 pixels begin) on a 640 x 480 8-bit and a 1024 x 1024 16-bit frame,
# each beside a plain pass summing the same frame (goal: under 1 ms and 3 ms, a tenth of a 30 Hz frame
# period). Ends with "agc: <us> us 640x480 8-bit, <us> us 1024x1024 16-bit". BUILD_DIR defaults to
# build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_agc

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_agc" --benchmark_out="$tmp/agc.json" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
/usr/bin/python3 - "$tmp/agc.json" <<'PY'
import json, sys
times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        times[b["run_name"]] = b["real_time"]
goal = {"640/480/8": 1000.0, "1024/1024/16": 3000.0}
for size in ("640/480/8", "1024/1024/16"):
    a, p = times["BM_Brightest/%s" % size], times["BM_PlainPass/%s" % size]
    w, h, bits = size.split("/")
    print("agc brightest 100 %4sx%-4s %2s-bit: %7.0f us  plain pass %7.0f us  %.2fx  (goal < %.0f us)" %
          (w, h, bits, a, p, a / p, goal[size]))
print("agc: %.0f us 640x480 8-bit, %.0f us 1024x1024 16-bit" %
      (times["BM_Brightest/640/480/8"], times["BM_Brightest/1024/1024/16"]))
PY
