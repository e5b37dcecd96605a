#!/usr/bin/env bash
# bench/run_stops.sh [BUILD_DIR] [NAME=TINKRA ...]: the console's long statements (matrix products,
# inversions, determinants and whole-matrix input and output at 1000 x 1000 to 3000 x 3000, element-wise
# matrix statements at nine million elements, a program of 200,000 lines loaded and listed, the measurement
# road's steps and file writes on a 4096 x 4096 camera, a ramp generation), each typed on a pseudo-terminal:
# the processor time of the console's main thread for the statement, and the time from a Ctrl-C sent once it
# has run a while to the prompt after it ("(ran on)": the statement did not hear it and ran to its end).
# Statements shorter than 0.3 s of processor time are not interrupted ("-"). Other builds (an older commit
# built in a tree of its own) follow as NAME=PATH and take the same rows, alternating with this one row by
# row; `--only WORD` takes the rows whose statement holds WORD. BUILD_DIR (default build-bench) is
# configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
shift || true
"$here/build.sh" "$build" tinkra
build=$(cd "$build" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$here/../demo/." "$tmp/"
sed -i 's/^time_scale = .*/time_scale = 1.0/' "$tmp/scenario.toml"
sed 's/^width = 640\b/width = 4096/; s/^height = 480\b/height = 4096/' "$tmp/scenario.toml" >"$tmp/large.toml"
grep -q '^width = 4096' "$tmp/large.toml" && grep -q '^height = 4096' "$tmp/large.toml" ||
  { echo "run_stops.sh: the demo scenario's camera is not 640 x 480" >&2; exit 1; }
exec /usr/bin/python3 "$here/stop_latency.py" "$tmp" "ours=$build/tinkra" "$@"
