#!/usr/bin/env bash
# bench/run_mat.sh [BUILD_DIR] [ROUNDS] [NAME=TINKRA ...] [--only WORD]: `mat a = b * c` at 1000 x 1000 to 3000 x 3000
# and `mat a = inv(b)` at 1000 x 1000 and 2000 x 2000, each typed five times in a row on a pseudo-terminal, in a
# console of its own: the main thread's processor time for each, and the memory each takes beyond what the console
# held before it (bench/mat_statements.py). Other builds (an older commit built in a tree of its own) follow as
# NAME=PATH and take the same rows, alternating with this one; `--only WORD` takes the rows whose statement or size
# holds WORD. Pin the run to one processor (`taskset -c N bench/run.sh mat ...`) to compare builds. BUILD_DIR
# (default build-bench) is configured in Release; ROUNDS defaults to 5.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-5}
others=("${@:3}")
"$here/build.sh" "$build" tinkra
build=$(cd "$build" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
exec /usr/bin/python3 "$here/mat_statements.py" "$tmp" "$rounds" "ours=$build/tinkra" "${others[@]}"
