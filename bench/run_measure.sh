#!/usr/bin/env bash
# bench/run_measure.sh [BUILD_DIR] [ROUNDS]: times the measurement road in-process on the simulated demo
# instrument (time scale 1): acquire 0 0 of 5 frames, then convert, connect, fit, remove and ptov, ROUNDS
# times (default 15) after one warm-up, each round once the previous round's ramp has ended; first on the
# demo's 640 x 480 camera, then on the same camera made 2048 x 2048 (a third of the rounds, at least 5).
# Each round's library time is its wall time less what the world spent delivering the frames (rendering and
# waiting, which the world counts); the median of each step is shown too. Ends with
# "measure: <median ms> ms (goal 16.7 ms); 2048x2048: <median ms> ms, <r>x the cost per pixel (goal 1.5)",
# the first goal being a tenth of 5 frame periods at 30 Hz, the second that the road's cost per pixel grows
# at most half again from 640 x 480 to 2048 x 2048.
# BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-15}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" bench_measure tinkra >/dev/null
build=$(cd "$build" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$here/../demo/." "$tmp/"
sed -i 's/^time_scale = .*/time_scale = 1.0/' "$tmp/scenario.toml"
# The same instrument with a 2048 x 2048 camera (the scenario's [camera] width and height).
sed 's/^width = 640\b/width = 2048/; s/^height = 480\b/height = 2048/' "$tmp/scenario.toml" >"$tmp/large.toml"
grep -q '^width = 2048' "$tmp/large.toml" && grep -q '^height = 2048' "$tmp/large.toml" ||
  { echo "run_measure.sh: the demo scenario's camera is not 640 x 480" >&2; exit 1; }
cd "$tmp"
road() {   # SCENARIO ROUNDS LABEL: prints the bench's output under the label, sets $median
  local out
  out=$(LD_LIBRARY_PATH="$build" WX_CONFIG_DIR="$tmp" WX_RAMPS_DIR="$tmp/ramps" TMPDIR="$tmp" \
        "$build/bench/bench_measure" "$1" "$2")
  echo "$3:"
  echo "$out"
  median=$(echo "$out" | sed -n 's/^median: \([0-9.]*\) ms$/\1/p')
}
road "$tmp/scenario.toml" "$rounds" "640x480"
small=$median
large_rounds=$(( rounds / 3 > 5 ? rounds / 3 : 5 ))
road "$tmp/large.toml" "$large_rounds" "2048x2048"
large=$median
ratio=$(awk -v s="$small" -v l="$large" 'BEGIN { printf "%.2f", (l / (2048 * 2048)) / (s / (640 * 480)) }')
echo "per pixel: $(awk -v s="$small" 'BEGIN { printf "%.1f", s * 1e6 / (640 * 480) }') ns at 640x480," \
     "$(awk -v l="$large" 'BEGIN { printf "%.1f", l * 1e6 / (2048 * 2048) }') ns at 2048x2048"
echo "measure: $small ms (goal 16.7 ms); 2048x2048: $large ms, ${ratio}x the cost per pixel (goal 1.5)"
