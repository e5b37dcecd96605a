#!/usr/bin/env bash
# bench/run_quality.sh [BUILD_DIR]: times the quality statistics of the phase gain control on fringe
# frames, the four-frame method at 640 x 480 8-bit and 1024 x 1024 16-bit and the all-frames method on 13
# frames, each beside a plain pass summing the same frames (goal: at most 3 times the plain pass). Ends
# with "quality: <ratio>x plain pass" for the four frames at 1024 x 1024 16-bit. BUILD_DIR defaults to
# build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_quality

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_quality" --benchmark_out="$tmp/quality.json" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
/usr/bin/python3 - "$tmp/quality.json" <<'PY'
import json, sys
times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        times[b["run_name"]] = b["real_time"]
ratio = {}
for method, frames in (("FourFrames", 4), ("AllFrames", 13)):
    for size in ("640/480/8", "1024/1024/16"):
        q, p = times["BM_Quality%s/%s" % (method, size)], times["BM_PlainPass%s/%s" % (method, size)]
        w, h, bits = size.split("/")
        ratio[(method, size)] = q / p
        print("quality %2d frames %4sx%-4s %2s-bit: %8.0f us  plain pass %8.0f us  %.2fx" %
              (frames, w, h, bits, q, p, q / p))
print("quality: %.2fx plain pass" % ratio[("FourFrames", "1024/1024/16")])
PY
