#!/usr/bin/env bash
# bench/run_measure.sh [BUILD_DIR] [ROUNDS]: times the measurement road in-process on the simulated demo
# instrument (time scale 1): acquire 0 0 of 5 frames at 640 x 480, then convert, connect, fit, remove and
# ptov, ROUNDS times (default 15) after one warm-up, each round once the previous round's ramp has ended.
# Each round's library time is its wall time less what the world spent delivering the frames (rendering and
# waiting, which the world counts); the median of each step is shown too. Ends with
# "measure: <median ms> ms (goal 16.7 ms)", the goal being a tenth of 5 frame periods at 30 Hz.
# BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-15}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_measure tinkra >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$here/../demo/." "$tmp/"
sed -i 's/^time_scale = .*/time_scale = 1.0/' "$tmp/scenario.toml"
cd "$tmp"
out=$(LD_LIBRARY_PATH="$build" WX_CONFIG_DIR="$tmp" WX_RAMPS_DIR="$tmp/ramps" TMPDIR="$tmp" \
      "$build/bench/bench_measure" "$tmp/scenario.toml" "$rounds")
echo "$out"
median=$(echo "$out" | sed -n 's/^median: \([0-9.]*\) ms$/\1/p')
echo "measure: $median ms (goal 16.7 ms)"
