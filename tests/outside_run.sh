#!/usr/bin/env bash
# tests/outside_run.sh BUILD_DIR SLOTS SOURCE_DIR: runs the e2e rows of the build made apart from the source
# tree (tests/outside.cmake), SLOTS at a time (the CTest slots its test holds; fewer when the suite's limit
# is lower: two rows a job of CMAKE_BUILD_PARALLEL_LEVEL, else of the processors, tools/jobs.sh), the
# slowest first as ./test.sh has them (tests/test_costs.txt) when the build has no record of its own yet.
# Each row still has its own time limit; a failing row is shown with its output.
set -euo pipefail
dir=$1 slots=$2 source=$3
limit=$("$source/tools/jobs.sh")
if ((slots > 2 * limit)); then
  slots=$((2 * limit))
fi
costs=$dir/Testing/Temporary/CTestCostData.txt
if [[ ! -f $costs ]]; then
  mkdir -p "$(dirname "$costs")"
  grep '^e2e\.' "$source/tests/test_costs.txt" > "$costs" || true
fi
exec ctest --test-dir "$dir" -R '^e2e\.' -j "$slots" --output-on-failure --timeout 300
