#!/usr/bin/env bash
# bench/run_frames.sh [BUILD_DIR]: times the 8- to 16-bit conversion of a camera frame into the intensity
# matrix at 640 x 480 and 1024 x 1024 beside a memcpy moving as many bytes (each charged the bytes it reads
# and writes: 3 per pixel), and prints the conversion's throughput as a fraction of memcpy's: the median of
# 15 repetitions of each, the four run in a random interleaved order so that a change in the machine's load
# falls on all of them, with the spread (lowest to highest) and the load before and after. Goals: at least
# 0.5 at 1024 x 1024, where both leave the processor's cache and are bound by memory; at least 0.25 at
# 640 x 480, where frame and matrix stay in the cache and memcpy, moving 32-byte words, is bound by the
# cache's own speed while the conversion (built for any x86-64 processor) widens 16 pixels a step into
# two 16-byte stores, 8/3 times as many stores as memcpy makes for the same bytes. Ends with
# "frames: <r> of memcpy at 640x480 (goal 0.25), <r> at 1024x1024 (goal 0.5)". BUILD_DIR defaults to
# build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_frames

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$build/bench/bench_frames" "$tmp/frames.json" <<'PY'
import json, os, statistics, subprocess, sys

bench, out = sys.argv[1], sys.argv[2]
print("load before: %.2f %.2f %.2f" % os.getloadavg())
subprocess.run([bench, "--benchmark_out=" + out, "--benchmark_out_format=json", "--benchmark_repetitions=15",
                "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"],
               check=True, stdout=subprocess.DEVNULL)
print("load after: %.2f %.2f %.2f" % os.getloadavg())
rates = {}
for b in json.load(open(out))["benchmarks"]:
    if b.get("run_type") == "iteration":
        rates.setdefault(b["run_name"], []).append(b["bytes_per_second"] / 1e9)
ratio = {}
for size in ("640/480", "1024/1024"):
    conv, copy = rates["BM_Convert8To16/%s" % size], rates["BM_MemcpySameBytes/%s" % size]
    ratio[size] = statistics.median(conv) / statistics.median(copy)
    print("frames %-9s 8->16 bit: %6.2f GB/s [%.2f-%.2f]  memcpy %6.2f GB/s [%.2f-%.2f]  %.2f of memcpy" %
          (size.replace("/", "x"), statistics.median(conv), min(conv), max(conv), statistics.median(copy),
           min(copy), max(copy), ratio[size]))
print("frames: %.2f of memcpy at 640x480 (goal 0.25), %.2f at 1024x1024 (goal 0.5)" %
      (ratio["640/480"], ratio["1024/1024"]))
PY
