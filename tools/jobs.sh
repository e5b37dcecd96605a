#!/usr/bin/env bash
# tools/jobs.sh: the number of jobs ./run.sh and ./test.sh give ninja and ctest: $CMAKE_BUILD_PARALLEL_LEVEL
# when set (fewer on a machine others share), else the number of processors.
set -euo pipefail
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-}
if [[ -z "$jobs" ]]; then
  nproc
elif [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$jobs"
else
  echo "CMAKE_BUILD_PARALLEL_LEVEL=$jobs: a number of jobs, 1 or more, is wanted" >&2
  exit 2
fi
