#!/usr/bin/env bash
# bench/run_phase.sh [BUILD_DIR]: times the bucket phase calculation (ph_calc_phase) at 1024 x 1024 for 5, 7,
# 11 and 13 frames of 8- and 16-bit data, one thread, warm buffers, and numpy computing the same formulas on
# the very same frames; ends with the ratio of their times for 5 frames of 16-bit data. BUILD_DIR (default
# build-bench) is configured in Release with the benchmarks when it is not configured yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_phase >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_phase" --benchmark_format=json --benchmark_out="$tmp/phase.json" \
    --benchmark_out_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
"$build/bench/bench_phase" --dump "$tmp"

/usr/bin/python3 - "$tmp" <<'PY'
import json, os, sys, time
import numpy as np

tmp = sys.argv[1]
SIDE = 1024
TWO_PI = 6.283185307179586
GAIN = {5: 2.0, 7: 8.0, 11: 3.7, 13: 47.0}


def median_ms(n, bits):
    name = "BM_phase/frames:%d/bits:%d/real_time" % (n, bits)
    for b in json.load(open(os.path.join(tmp, "phase.json")))["benchmarks"]:
        if b["run_name"] == name and b.get("aggregate_name") == "median":
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit("no benchmark result for " + name)


def numpy_phase(fr, min_mod, R):
    """The same formulas, written the usual numpy way (32-bit sums, float64 atan2)."""
    n = fr.shape[0]
    v = fr.astype(np.int32)
    I = [v[k] for k in range(n)]
    T = int(min_mod * GAIN[n] + 0.5)
    F = R / TWO_PI
    sat = (fr == 65535).any(axis=0)
    if n == 11:
        y1 = 2 * (I[4] + I[5]) - (I[8] + I[9]) - I[0] - I[1]
        x1 = 2 * (I[2] + I[3] - I[6] - I[7])
        y2 = 2 * (I[5] + I[6]) - I[1] - I[2] - I[9] - I[10]
        x2 = 2 * (I[3] + I[4] - I[7] - I[8])
        ok = ~sat & (np.abs(y1) + np.abs(x1) >= T) & (np.abs(y2) + np.abs(x2) >= T)
        p1 = np.trunc(np.arctan2(y1, x1) * F + 0.5).astype(np.int32)
        p2 = np.trunc(np.arctan2(y2, x2) * F + 0.5).astype(np.int32)
        d = p2 - p1
        d = np.where(d < 0, d + R, np.where(d >= R, d - R, d))
        return np.where(ok, p1 + (d >> 1), 0x7FFFFFF8)
    if n == 5:
        y, x = 2 * I[2] - I[0] - I[4], 2 * (I[1] - I[3])
    elif n == 7:
        y, x = 8 * I[3] - 4 * I[5] - 4 * I[1], 7 * (I[2] - I[4]) - I[0] + I[6]
    else:
        y = 4 * (3 * (2 * I[6] - I[2] - I[3] - I[9] - I[10]) + 4 * (I[5] + I[7]) - I[1] - I[11])
        x = 3 * (7 * (I[4] - I[8]) - I[0] + I[12]) + 4 * (3 * (I[3] - I[9]) + 4 * (I[5] - I[7]) - I[1] + I[11])
    ok = ~sat & (np.abs(y) + np.abs(x) >= T)
    return np.where(ok, np.trunc(np.arctan2(y, x) * F + 0.5).astype(np.int32), 0x7FFFFFF8)


def numpy_ms(n, bits, runs=7):
    fr = np.fromfile(os.path.join(tmp, "phase_%d_%d.u16" % (n, bits)), dtype="<u2").reshape(n, SIDE, SIDE)
    min_mod = int(0.01 * ((1 << bits) - 1))
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        numpy_phase(fr, min_mod, 4096)
        best = min(best, time.perf_counter() - t)
    return best * 1e3


ratio = None
for n in (5, 7, 11, 13):
    for bits in (8, 16):
        ours, theirs = median_ms(n, bits), numpy_ms(n, bits)
        print("phase %2d frames %2d-bit 1024x1024: ours %7.3f ms  numpy %8.3f ms  %6.1fx" %
              (n, bits, ours, theirs, theirs / ours))
        if n == 5 and bits == 16:
            ratio = theirs / ours
print("phase: %.1fx numpy" % ratio)
PY
