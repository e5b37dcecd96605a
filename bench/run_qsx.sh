#!/usr/bin/env bash
# bench/run_qsx.sh [BUILD_DIR]: times the step positions of all axes through the QSX backend
# (mc_get_ipos_qsx) beside the same GetCommandedPosition_BHW calls made bare, on the motion wrapper
# library's substitute over the simulated controller (medians of CPU time over interleaved repetitions),
# and states the machine's load before and after.
# Ends with "qsx: <ratio>x bare calls" (goal: at most 1.2x). BUILD_DIR (default build-bench) is
# configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_qsx tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/qsx.toml" <<'TOML'
time_scale = 1.0
[instrument]
[stage]
[[stage.axes]]
name = "x"
steps = 3200.0
home = 0.0
[[stage.axes]]
name = "y"
steps = 3200.0
home = 0.0
[[stage.axes]]
name = "z"
steps = 3200.0
home = 0.0
TOML
cat > "$tmp/qsx.cfg" <<'CFG'
axis 0 X 1 81280 1 0 -2 2 610625 32000
axis 1 Y 2 81280 1 0 -2 2 610625 32000
axis 2 Z 3 81280 5 0 -1 1 610625 6400
CFG
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The machine's processors, not the ones this run may use (a run pinned by taskset has one).
echo "machine: $(getconf _NPROCESSORS_ONLN) cores; load average (1, 5, 15 min) at start: $(load)"
out=$(cd "$tmp" && LD_LIBRARY_PATH="$build" TMPDIR="$tmp" "$build/bench/bench_qsx" "$tmp/qsx.toml" "$tmp/qsx.cfg" \
      --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true)
echo "$out"
# The medians of the calling thread's CPU time, which other work on a loaded machine does not swell.
through=$(echo "$out" | awk '$1 == "BM_GetIposAllAxes_median" { print $4 }')
bare=$(echo "$out" | awk '$1 == "BM_BareCommandedPositions_median" { print $4 }')
ratio=$(awk -v a="$through" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')
goal=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "NOT met") }')
echo "load average at end: $(load); goal: at most 1.2x, $goal"
echo "qsx: ${ratio}x bare calls"
