#!/usr/bin/env bash
# tools/test_under_load.sh [RUNS]: runs the whole suite (./test.sh) RUNS times in a row (default 1)
# with a CPU load of twice the cores beside it, the way a machine busy with other builds runs it.
# The build comes first, without the load, so that the load falls on the tests; the load ends with
# the script, however it ends. Each run's time is printed; the first failing run stops the script.
# LOAD_PER_CORE (default 2) sets how many busy workers share each core.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
per_core=${LOAD_PER_CORE:-2}
workers=$(( $(nproc) * per_core ))

tools/deps.sh stress-ng
echo "Building (no load yet)..." >&2
tools/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTINKRA_SANITIZE=ON
ninja -C build-asan >/dev/null
# The ThreadSanitizer and fuzz sub-builds are tests of their own (tests/nested_build.cmake): built here too.
ctest --test-dir build-asan -R '^(tsan|fuzz)[.]build$' >/dev/null

load_pid=
stop_load() {
  if [[ -n $load_pid ]]; then
    # stress-ng ends its workers when it is told to end.
    kill -TERM "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=
  fi
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stress-ng --cpu "$workers" --cpu-method matrixprod --timeout 0 --quiet &
load_pid=$!
echo "Load: $workers busy workers on $(nproc) cores (stress-ng, pid $load_pid)" >&2
sleep 2

for ((run = 1; run <= runs; ++run)); do
  start=$(date +%s)
  status=0
  ./test.sh || status=$?
  took=$(( $(date +%s) - start ))
  printf 'Run %d of %d under load: %s in %dm%02ds (load average %s)\n' "$run" "$runs" \
         "$([[ $status == 0 ]] && echo passed || echo FAILED)" $((took / 60)) $((took % 60)) \
         "$(cut -d' ' -f1-3 /proc/loadavg)" >&2
  [[ $status == 0 ]] || exit "$status"
done
