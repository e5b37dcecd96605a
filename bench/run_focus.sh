#!/usr/bin/env bash
# bench/run_focus.sh [BUILD_DIR]: times the focus measure of one frame on one thread, 640 x 480 8-bit and
# 1024 x 1024 16-bit, and ends with "focus: <ms> ms (goal 1 ms)" for the 1024 x 1024 frame (the median of
# five runs). BUILD_DIR defaults to build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_focus

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_focus" --benchmark_out="$tmp/focus.json" --benchmark_out_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null
/usr/bin/python3 - "$tmp/focus.json" <<'PY'
import json, sys
ms = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        ms[b["run_name"]] = b["real_time"] * scale
for name, label in (("BM_FocusContrast<uint8_t>/640/480", "640x480 8-bit"),
                    ("BM_FocusContrast<uint16_t>/1024/1024", "1024x1024 16-bit")):
    print("focus %-17s %.3f ms per frame" % (label, ms[name]))
big = ms["BM_FocusContrast<uint16_t>/1024/1024"]
print("goal: under 1 ms at 1024x1024, %s" % ("met" if big < 1.0 else "NOT met"))
print("focus: %.3f ms (goal 1 ms)" % big)
PY
