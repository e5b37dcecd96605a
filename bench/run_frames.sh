#!/usr/bin/env bash
# bench/run_frames.sh [BUILD_DIR]: times the 8- to 16-bit conversion of a camera frame into the intensity
# matrix at 640 x 480 and 1024 x 1024 beside a memcpy moving as many bytes (each charged the bytes it reads
# and writes: 3 per pixel), and prints the conversion's throughput as a fraction of memcpy's (goal: at
# least 0.5). BUILD_DIR defaults to build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_frames >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_frames" --benchmark_out="$tmp/frames.json" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
/usr/bin/python3 - "$tmp/frames.json" <<'PY'
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rates[b["run_name"]] = b["bytes_per_second"]
for size in ("640/480", "1024/1024"):
    conv, copy = rates["BM_Convert8To16/%s" % size], rates["BM_MemcpySameBytes/%s" % size]
    print("frames %-9s 8->16 bit: %6.2f GB/s  memcpy %6.2f GB/s  %.2f of memcpy" %
          (size.replace("/", "x"), conv / 1e9, copy / 1e9, conv / copy))
PY
