#!/usr/bin/env bash
# bench/run_pmac.sh [BUILD_DIR]: times a motor position read (Pxx67) through the PMAC backend's
# accessor beside the same library calls made bare, both through the PComm substitute and the
# simulated board. Ends with "pmac: <ratio>x bare calls" (goal: at most 1.2).
# BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/build.sh" "$build" bench_pmac tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/pmac.toml" <<'TOML'
time_scale = 1.0
[instrument]
[stage]
[[stage.axes]]
name = "x"
steps = 3200.0
home = 0.0
[[devices]]
model = "PMAC"
board = 0
axes = [{ name = "x" }]
TOML
# The substitute is found beside the program first: run a copy of the benchmark beside it.
cp "$build/bench/bench_pmac" "$build/bench_pmac"
out=$(cd "$tmp" && TMPDIR="$tmp" "$build/bench_pmac" "$tmp/pmac.toml" --benchmark_min_time=0.2 --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_color=false)
echo "$out"
ratio=$(echo "$out" | sed -n 's/^ratio: \([0-9.]*\)$/\1/p')
goal=$(awk -v r="$ratio" 'BEGIN { print (r != "" && r <= 1.2 ? "met" : "NOT met") }')
echo "goal: at most 1.2, $goal"
echo "pmac: ${ratio}x bare calls"
