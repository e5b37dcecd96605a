#!/usr/bin/env bash
# bench/run_phase.sh [BUILD_DIR] [ROUNDS] [ISAS]: times the bucket phase calculation (ph_calc_phase) at
# 1024 x 1024 for 5, 7, 11 and 13 frames of 8- and 16-bit data, one thread, with the frames in cache (warm)
# and evicted first (cold), beside the memory floor (a plain streaming pass reading the same frames once and
# writing the map) and numpy computing the same formulas on the very same frames. Ours, the floor and numpy
# run interleaved case by case, round after round; every figure is the median over the rounds of the
# thread's CPU time, with the spread (lowest to highest) beside it, and the machine's load is stated before
# and after.
# Each case runs on every instruction set in ISAS (a comma list of avx512, avx2 and baseline; by default
# avx512 and avx2, those the machine has), ours and the floor alike held to it, so that a machine with
# AVX-512 also times what a machine without it runs; the isa column names the set each case ran. A process
# can be held to one set with the environment variable TINKRA_PHASE_ISA (baseline, avx2 or avx512): here it
# keeps only the sets in ISAS up to it.
# Ends with what warm and cold stand for: warm at 5 and 7 frames, the frames and the map stay in the
# processor's last-level cache, so the floor there is a cache floor; cold is what a camera's frames, which
# come from memory, meet. Then one line per instruction set "phase <isa>: 11 frames <r>x floor (8-bit), <r>x
# (16-bit), warm; <r>x, <r>x cold", and "phase: <r>x floor (5 frames, warm: a cache floor), <r>x cold (the
# camera's case)": our time over the floor's for 5 frames of 16-bit data, both ways, on the best set.
# BUILD_DIR (default build-bench) is configured in Release; ROUNDS defaults to 5.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-5}
isas=${3:-avx512,avx2}
"$here/build.sh" "$build" bench_phase

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_phase" --dump "$tmp"

/usr/bin/python3 - "$build/bench/bench_phase" "$tmp" "$rounds" "$isas" <<'PY'
import json, os, re, statistics, subprocess, sys, time
import numpy as np

bench, tmp, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
SIDE = 1024
TWO_PI = 6.283185307179586
GAIN = {5: 2.0, 7: 8.0, 11: 3.7, 13: 47.0}
CASES = [(n, bits) for n in (5, 7, 11, 13) for bits in (8, 16)]
# The instruction sets, narrowest first, as the benchmark's isa argument numbers them.
LEVEL = {"baseline": 0, "avx2": 1, "avx512": 2}
best = subprocess.run([bench, "--isa"], check=True, capture_output=True, text=True).stdout.strip()
cap = os.environ.get("TINKRA_PHASE_ISA", "avx512")
top = min(LEVEL[best], LEVEL.get(cap, 2))
ISAS = sorted({LEVEL[i] for i in sys.argv[4].split(",") if i in LEVEL and LEVEL[i] <= top}, reverse=True)
if not ISAS:
    raise SystemExit("no instruction set to run: asked %s, the machine has up to %s" % (sys.argv[4], best))
NAME = {v: k for k, v in LEVEL.items()}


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


frames = {}
for n, bits in CASES:
    frames[(n, bits)] = np.fromfile(os.path.join(tmp, "phase_%d_%d.u16" % (n, bits)),
                                    dtype="<u2").reshape(n, SIDE, SIDE)


ran = {}  # (n, bits, isa) -> the instruction set the benchmark says it ran


def ours_ms(n, bits, isa):
    """One run of our program on one case: {(kind, cold): ms}."""
    out = os.path.join(tmp, "ours.json")
    subprocess.run([bench, "--benchmark_filter=^BM_(phase|floor)/frames:%d/bits:%d/cold:[01]/isa:%d/" % (n, bits, isa),
                    "--benchmark_min_time=0.2", "--benchmark_format=json", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
    got = {}
    for b in json.load(open(out))["benchmarks"]:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        kind = b["name"].split("/")[0][3:]
        got[(kind, re.search(r"/cold:1/", b["name"]) is not None)] = b["real_time"] * scale
        ran[(n, bits, isa)] = b.get("label", "?")
    return got


def numpy_ms(n, bits, runs=3):
    fr = frames[(n, bits)]
    min_mod = int(0.01 * ((1 << bits) - 1))
    ts = []
    for _ in range(runs):
        t = time.thread_time()
        numpy_phase(fr, min_mod, 4096)
        ts.append(time.thread_time() - t)
    return statistics.median(ts) * 1e3


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


print("machine: %d cores; load average (1, 5, 15 min) at start: %s" % (os.cpu_count(), load()))
series = {}
for r in range(rounds):
    for n, bits in CASES:
        for isa in ISAS:
            for (kind, cold), ms in ours_ms(n, bits, isa).items():
                series.setdefault((n, bits, isa, kind, cold), []).append(ms)
        series.setdefault((n, bits, "numpy"), []).append(numpy_ms(n, bits))


def cell(key):
    ts = series[key]
    return statistics.median(ts), "%7.2f [%6.2f-%6.2f]" % (statistics.median(ts), min(ts), max(ts))


print("thread CPU time in ms per 1024 x 1024 map: median of %d interleaved rounds [lowest-highest]" % rounds)
print("%-15s %-8s %23s %23s %23s %23s %23s %7s %7s %6s" % ("case", "isa", "ours warm", "floor warm", "ours cold",
                                                              "floor cold", "numpy", "/floor", "/floor", "numpy"))
print("%-15s %-8s %23s %23s %23s %23s %23s %7s %7s %6s" % ("", "", "", "", "", "", "", "warm", "cold", "/ours"))
warm, cold = {}, {}
for n, bits in CASES:
    npy, np_s = cell((n, bits, "numpy"))
    for isa in ISAS:
        ow, ow_s = cell((n, bits, isa, "phase", False))
        fw, fw_s = cell((n, bits, isa, "floor", False))
        oc, oc_s = cell((n, bits, isa, "phase", True))
        fc, fc_s = cell((n, bits, isa, "floor", True))
        print("%2d frames %2d-bit %-8s %23s %23s %23s %23s %23s %6.2fx %6.2fx %5.1fx" %
              (n, bits, ran[(n, bits, isa)], ow_s, fw_s, oc_s, fc_s, np_s, ow / fw, oc / fc, npy / ow))
        warm[(n, bits, isa)] = ow / fw
        cold[(n, bits, isa)] = oc / fc
print("load average at end: %s" % load())
print("warm: the frames in the processor's cache as the pass starts; at 5 and 7 frames the frames and the map\n"
      "(14 and 18 MB at 16 bits) stay in its last-level cache, so the floor there is the cache's speed, not memory's.\n"
      "cold: the frames evicted first, read from memory as a camera's frames are: the figure a measurement meets.")
for isa in ISAS:
    print("phase %s: 11 frames %.2fx floor (8-bit), %.2fx (16-bit), warm; %.2fx, %.2fx cold" %
          (ran[(11, 16, isa)], warm[(11, 8, isa)], warm[(11, 16, isa)], cold[(11, 8, isa)], cold[(11, 16, isa)]))
print("phase: %.2fx floor (5 frames, warm: a cache floor), %.2fx cold (the camera's case)" %
      (warm[(5, 16, ISAS[0])], cold[(5, 16, ISAS[0])]))
PY
