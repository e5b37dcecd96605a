#!/usr/bin/env bash
# tools/test_costs.sh [BUILD_DIR]: writes tests/test_costs.txt anew from the times CTest recorded in a
# build that ran the whole suite (default build-asan): the tests that took 5 s or more, which ./test.sh
# gives to the CTest of a fresh build so that it starts them first. Parameterised cases are left out:
# CTest cannot read back a name with spaces from its record.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
record=$build/Testing/Temporary/CTestCostData.txt
[[ -f $record ]] || { echo "no record of test times in $build: run the suite there first" >&2; exit 1; }
{
  echo "# The tests that take 5 s or more, with their time in seconds (sanitizer build, 8 cores), as CTest"
  echo "# records them (name, runs, seconds): ./test.sh gives them to the CTest of a fresh build so that it starts"
  echo "# the slowest first. tools/test_costs.sh writes this file anew from a build that ran the suite."
  awk '/^---/ { exit } NF == 3 && $3 + 0 >= 5 { printf "%s 1 %.0f\n", $1, $3 }' "$record" | LC_ALL=C sort
} > tests/test_costs.txt
echo "tests/test_costs.txt: $(grep -vc '^#' tests/test_costs.txt) tests" >&2
