#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, with as many
# jobs at a time as CMAKE_BUILD_PARALLEL_LEVEL says (else one per processor). The ThreadSanitizer, fuzz and
# outside-the-source (tests/outside.cmake) sub-builds are tests of their own that their tests wait for, so
# the other tests run while they build, each sub-build taking its share of the same jobs
# (tests/nested_build.cmake).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"   # the checkout, also when the script is reached through a link
tools/deps.sh
jobs=$(tools/jobs.sh)   # CMAKE_BUILD_PARALLEL_LEVEL, else the processors
# The compiler cache takes a missed file's headers from the compiler's own dependency list instead of
# preprocessing the file a second time: with an empty cache (a fresh machine) a build costs a sixth more
# without it.
export CCACHE_DEPEND=true
# It names the checkout's files relative to the build folder and leaves the folder out of its key, so
# a build of the same sources in another clone or worktree takes what this machine compiled before.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
tools/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTINKRA_SANITIZE=ON
ninja -j "$jobs" -C build-asan
# A fresh build has no record of how long its tests take, and CTest would start them in the order they
# are listed, the slowest among the last: it is given the recorded times of the slow ones.
costs=build-asan/Testing/Temporary/CTestCostData.txt
if [[ ! -f $costs ]]; then
  mkdir -p "$(dirname "$costs")"
  grep -v '^#' tests/test_costs.txt > "$costs"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Two tests a job: most of them wait on the simulated instrument's clock or on a console process
# (a quarter of a core each, measured), and the suite holds with the machine loaded four times over.
ctest --test-dir build-asan --output-on-failure -j "$((2 * jobs))" --timeout 300
