#!/usr/bin/env bash
# bench/run_children.sh [BUILD_DIR] [ROUNDS] [NAME=TINKRA ...]: what a program the console starts costs the
# console: `!true` as a session's first child and as a later one, and in a console holding three 3000 x 3000
# arrays its first `!true` between two rewrites of one of them, each typed on a pseudo-terminal: the console's
# processor time (all its threads) and the real time to the prompt (bench/children.py). Other builds (an older
# commit built in a tree of its own) follow as NAME=PATH and take the same rows, alternating with this one. Pin the
# run to one processor (`taskset -c N bench/run.sh children ...`) to compare builds. BUILD_DIR (default
# build-bench) is configured in Release; ROUNDS defaults to 9.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-9}
others=("${@:3}")
"$here/build.sh" "$build" tinkra
build=$(cd "$build" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
exec /usr/bin/python3 "$here/children.py" "$tmp" "$rounds" "ours=$build/tinkra" "${others[@]}"
