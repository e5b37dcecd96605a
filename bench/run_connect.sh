#!/usr/bin/env bash
# bench/run_connect.sh [BUILD_DIR]: times connect (cn_fconn) on 1024 x 1024 maps, clean and
# noisy, and scikit-image's unwrap_phase on the very same maps; ends with the ratio of
# their times on the noisy map. BUILD_DIR (default build-bench) is configured in Release
# with the benchmarks when it is not configured yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_connect >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_connect" --benchmark_format=json --benchmark_out="$tmp/connect.json" \
    --benchmark_out_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
"$build/bench/bench_connect" --write-maps "$tmp"

/usr/bin/python3 - "$tmp" <<'PY'
import json, os, struct, sys, time
import numpy as np
from skimage.restoration import unwrap_phase

tmp = sys.argv[1]
P = 32768

def median_ms(name):
    for b in json.load(open(os.path.join(tmp, "connect.json")))["benchmarks"]:
        if b["name"].startswith("BM_connect/" + name) and b.get("aggregate_name") == "median":
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit("no benchmark result for " + name)

def unwrap_ms(name, runs=3):
    with open(os.path.join(tmp, name + ".map"), "rb") as f:
        w, h = struct.unpack("<ii", f.read(8))
        counts = np.frombuffer(f.read(), dtype="<i4").reshape(h, w)
    rad = counts / P * 2 * np.pi
    rad = np.where(rad >= np.pi, rad - 2 * np.pi, rad)
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        unwrap_phase(rad)
        best = min(best, time.perf_counter() - t)
    return best * 1e3

print("%-10s %14s %18s %8s" % ("map", "connect (ms)", "unwrap_phase (ms)", "ratio"))
ratio = None
for name in ("clean_1024", "noisy_1024"):
    ours = median_ms(name)
    theirs = unwrap_ms(name.split("_")[0])
    ratio = theirs / ours
    print("%-10s %14.2f %18.1f %7.1fx" % (name, ours, theirs, ratio))
print("connect: %.1fx unwrap_phase" % ratio)
PY
