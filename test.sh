#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
tools/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTINKRA_SANITIZE=ON
ninja -C build-asan
# A fresh build has no record of how long its tests take, and CTest would start them in the order they
# are listed, the slowest among the last: it is given the recorded times of the slow ones.
costs=build-asan/Testing/Temporary/CTestCostData.txt
if [[ ! -f $costs ]]; then
  mkdir -p "$(dirname "$costs")"
  grep -v '^#' tests/test_costs.txt > "$costs"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Two tests a core: most of them wait on the simulated instrument's clock or on a console process
# (a quarter of a core each, measured), and the suite holds with the machine loaded four times over.
ctest --test-dir build-asan --output-on-failure -j "$((2 * $(nproc)))" --timeout 300
