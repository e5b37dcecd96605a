#!/usr/bin/env bash
# bench/build.sh BUILD_DIR TARGET...: configures the benchmarks' optimised build once and brings the
# targets up to date, with as many jobs at a time as ./run.sh and ./test.sh take (tools/jobs.sh:
# CMAKE_BUILD_PARALLEL_LEVEL, else one per processor), ninja's progress shown on standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
jobs=$("$here/../tools/jobs.sh")
if [[ ! -f $build/build.ninja ]]; then
  echo "bench: first build of the benchmarks in $build ($jobs jobs at a time, CMAKE_BUILD_PARALLEL_LEVEL sets" \
       "how many); later runs rebuild only what changed" >&2
fi
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -j "$jobs" -C "$build" "$@" >&2
