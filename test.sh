#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, with as many
# jobs at a time as CMAKE_BUILD_PARALLEL_LEVEL says (else one per processor).
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(tools/jobs.sh)   # CMAKE_BUILD_PARALLEL_LEVEL, else the processors
tools/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTINKRA_SANITIZE=ON
ninja -j "$jobs" -C build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300
