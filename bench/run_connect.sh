#!/usr/bin/env bash
# bench/run_connect.sh [BUILD_DIR] [ROUNDS]: times connect (cn_fconn) and scikit-image's unwrap_phase on the
# very same wrapped maps, clean and noisy, at 256 x 256, 512 x 512, 1024 x 1024 and 2048 x 2048. The clean map
# is the like-for-like case: both unwrap every pixel. Ours and the reference run interleaved case by case,
# round after round; every figure is the median over the rounds of the thread's CPU time, with the spread
# (lowest to highest) beside it, and the machine's load is stated before and after. Prints how each grows
# with the pixel count (the exponent of a power-law fit) and ends with
# "connect: <ratio>x unwrap_phase (clean 1024²)": unwrap_phase's time over ours on the clean 1024 x 1024 map.
# BUILD_DIR (default build-bench) is configured in Release; ROUNDS defaults to 5.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-5}
"$here/build.sh" "$build" bench_connect

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_connect" --write-maps "$tmp"

/usr/bin/python3 - "$build/bench/bench_connect" "$tmp" "$rounds" <<'PY'
import json, math, os, statistics, struct, subprocess, sys, time
import numpy as np
from skimage.restoration import unwrap_phase

bench, tmp, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
P = 32768
SIZES = (256, 512, 1024, 2048)
MAPS = ("clean", "noisy")


def load_map(name, size):
    with open(os.path.join(tmp, "%s_%d.map" % (name, size)), "rb") as f:
        w, h = struct.unpack("<ii", f.read(8))
        counts = np.frombuffer(f.read(), dtype="<i4").reshape(h, w)
    rad = counts / P * 2 * np.pi
    return np.where(rad >= np.pi, rad - 2 * np.pi, rad)


def ours_ms(name, size):
    out = os.path.join(tmp, "ours.json")
    subprocess.run([bench, "--benchmark_filter=^BM_connect/%s/size:%d/" % (name, size),
                    "--benchmark_min_time=0.3", "--benchmark_format=json", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
    b = json.load(open(out))["benchmarks"][0]
    if b.get("status", 0) != 0:
        raise SystemExit("connect failed on %s %d: status %s" % (name, size, b["status"]))
    return b["real_time"] * {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]


def theirs_ms(rad):
    t = time.thread_time()
    unwrap_phase(rad)
    return (time.thread_time() - t) * 1e3


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


print("machine: %d cores; load average (1, 5, 15 min) at start: %s" % (os.cpu_count(), load()))
maps = {(m, s): load_map(m, s) for m in MAPS for s in SIZES}
ours, theirs = {}, {}
for r in range(rounds):
    for s in SIZES:
        for m in MAPS:
            ours.setdefault((m, s), []).append(ours_ms(m, s))
            theirs.setdefault((m, s), []).append(theirs_ms(maps[(m, s)]))


def fmt(ts):
    return "%9.2f [%8.2f-%8.2f]" % (statistics.median(ts), min(ts), max(ts))


def exponent(xs, ys):
    lx = [math.log(x) for x in xs]
    ly = [math.log(y) for y in ys]
    mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
    return sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)


print("thread CPU time in ms: median of %d interleaved rounds [lowest-highest]" % rounds)
print("%-11s %30s %30s %8s" % ("map", "connect", "unwrap_phase", "ratio"))
for m in MAPS:
    for s in SIZES:
        o, t = ours[(m, s)], theirs[(m, s)]
        print("%-5s %5d² %30s %30s %7.1fx" % (m, s, fmt(o), fmt(t), statistics.median(t) / statistics.median(o)))
pixels = [s * s for s in SIZES]
for m in MAPS:
    eo = exponent(pixels, [statistics.median(ours[(m, s)]) for s in SIZES])
    et = exponent(pixels, [statistics.median(theirs[(m, s)]) for s in SIZES])
    print("scaling (%s): connect grows as pixels^%.2f, unwrap_phase as pixels^%.2f" % (m, eo, et))
for m in MAPS:
    print("%s 1024²: %.1fx unwrap_phase" % (m, statistics.median(theirs[(m, 1024)]) / statistics.median(ours[(m, 1024)])))
print("load average at end: %s" % load())
print("connect: %.1fx unwrap_phase (clean 1024²)" %
      (statistics.median(theirs[("clean", 1024)]) / statistics.median(ours[("clean", 1024)])))
PY
