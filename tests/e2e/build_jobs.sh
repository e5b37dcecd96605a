#!/usr/bin/env bash
# tests/e2e/build_jobs.sh SOURCE_DIR: ./run.sh and ./test.sh take their job count from the environment for a
# shared machine (tools/jobs.sh): CMAKE_BUILD_PARALLEL_LEVEL when set, the processors when unset or empty,
# and anything but a number of jobs refused with its value; both hand it to ninja, test.sh to ctest too (two tests a job).
set -uo pipefail
source=$1
jobs=$source/tools/jobs.sh
fail=0
expect() {   # expect NAME WANTED GOT
  if [[ "$3" != "$2" ]]; then
    echo "$1: wanted '$2', got '$3'"
    fail=1
  fi
}
expect "unset" "$(nproc)" "$(env -u CMAKE_BUILD_PARALLEL_LEVEL "$jobs" 2>&1)"
expect "empty" "$(nproc)" "$(CMAKE_BUILD_PARALLEL_LEVEL= "$jobs" 2>&1)"
expect "3" "3" "$(CMAKE_BUILD_PARALLEL_LEVEL=3 "$jobs" 2>&1)"
for bad in 0 -2 x 2x " 2"; do
  out=$(CMAKE_BUILD_PARALLEL_LEVEL=$bad "$jobs" 2>&1)
  expect "status for '$bad'" 2 "$?"
  expect "'$bad'" "CMAKE_BUILD_PARALLEL_LEVEL=$bad: a number of jobs, 1 or more, is wanted" "$out"
done
for script in run.sh test.sh; do
  grep -q '^ *jobs=$(tools/jobs.sh)' "$source/$script" || { echo "$script does not ask tools/jobs.sh"; fail=1; }
  grep -q '^ *ninja -j "$jobs" ' "$source/$script" || { echo "$script does not give ninja the job count"; fail=1; }
done
grep -q '^ctest .* -j "$((2 \* jobs))"' "$source/test.sh" || { echo "test.sh does not give ctest two tests a job"; fail=1; }
exit $fail
