#!/usr/bin/env bash
# bench/run_motion.sh [BUILD_DIR] [EXCHANGES]: times the status exchange (RS, its acknowledgement and its
# reply) with the simulated Tessil controller over its pseudo-terminal, at time scale 1, EXCHANGES times
# (default 2000) after a warm-up, on the wall clock; states the machine's load before and after.
# Ends with "motion: <median us> us per exchange" (goal: under 1000 us; and no read waiting out a
# time-out: the slowest exchange under 100 ms, the line's shortest time-out; a busy machine can miss it).
# BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
exchanges=${2:-2000}
"$here/build.sh" "$build" bench_motion tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/motion.toml" <<'TOML'
time_scale = 1.0
[instrument]
[stage]
[[stage.axes]]
name = "x"
steps = 3200.0
home = 0.0
[[stage.axes]]
name = "z"
steps = 3200.0
home = 0.0
[[devices]]
model = "Tessil"
com = 5
axes = [{ name = "x" }, { name = "z" }]
TOML
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The machine's processors, not the ones this run may use (a run pinned by taskset has one).
echo "machine: $(getconf _NPROCESSORS_ONLN) cores; load average (1, 5, 15 min) at start: $(load)"
out=$(cd "$tmp" && LD_LIBRARY_PATH="$build" TMPDIR="$tmp" "$build/bench/bench_motion" "$tmp/motion.toml" "$exchanges")
echo "$out"
median=$(echo "$out" | sed -n 's/^median: \([0-9.]*\) us$/\1/p')
slowest=$(echo "$out" | sed -n 's/^slowest: \([0-9.]*\) us$/\1/p')
# A read that waits out a time-out takes 100 ms at least (the gap allowed between bytes; 2 s for a first
# byte): the slowest exchange shows it, the median not.
goal=$(awk -v m="$median" -v s="$slowest" 'BEGIN { print (m < 1000 && s != "" && s < 100000 ? "met" : "NOT met") }')
echo "load average at end: $(load); goal: median under 1000 us and slowest under 100000 us, $goal"
echo "motion: $median us per exchange"
[[ $goal == met ]]
