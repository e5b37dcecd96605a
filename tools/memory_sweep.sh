#!/usr/bin/env bash
# memory_sweep.sh [BUILD_DIR] [JOBS] [ROAD_REGEX]: the whole memory sweep. Every road of the memory
# positions tier (tests/e2e/memory_positions.cpp) is run with each of its requests refused in turn,
# n = 0, 1, 2, ... until the road runs untouched, on the session's thread and then on the others;
# the suite runs only a sample of those positions. Each road is split into JOBS shards (the positions
# n with n % JOBS == i), and JOBS console runs go at a time. The logs go to BUILD_DIR/memory_sweep/; the
# table at the end gives each road's positions, refusals met and faults found. ROAD_REGEX picks roads
# by name (grep -E). Exit status 1 when a position is at fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=${2:-$(tools/jobs.sh)}
roads=${3:-.}
program=$build/tests/test_e2e
out=$build/memory_sweep
[[ -x $program ]] || { echo "memory_sweep.sh: no $program (build the tests first)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The cases: "<suite>.<test>/<road>" as GoogleTest lists them.
cases=$("$program" --gtest_list_tests --gtest_filter='Roads/MemoryPositions*' |
        awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' | awk -F/ -v re="$roads" '$NF ~ re')
[[ -n $cases ]] || { echo "memory_sweep.sh: no road matches '$roads'" >&2; exit 2; }

# One console run at a time per job: each shard runs its positions one after another.
export SWEEP_OUT=$out SWEEP_SHARDS=$jobs SWEEP_PROGRAM=$program
for c in $cases; do
  for ((i = 0; i < jobs; ++i)); do
    echo "$c $i"
  done
done | xargs -P "$jobs" -n 2 sh -c '
  log="$SWEEP_OUT/$(echo "$1" | tr "/" "_").$2.log"
  TINKRA_MEMORY_POSITIONS=all TINKRA_MEMORY_POSITIONS_SHARD="$2/$SWEEP_SHARDS" \
    "$SWEEP_PROGRAM" --gtest_filter="$1" > "$log" 2>&1 || true
' sh

# The per-road counts: the shards' lines summed.
cat "$out"/*.log | awk '
  /^memory positions: / {
    sub(/^memory positions: /, ""); split($0, part, ": ");
    split(part[2], n, " "); key = part[1];
    positions[key] += n[1]; refused[key] += n[3]; faults[key] += n[5]; shards[key]++
    if (!(key in seen)) { seen[key] = 1; order[++k] = key }
  }
  END {
    printf "%-48s %10s %10s %8s\n", "road", "positions", "refused", "faults"
    bad = 0
    for (i = 1; i <= k; i++) {
      key = order[i]
      printf "%-48s %10d %10d %8d\n", key, positions[key], refused[key], faults[key]
      bad += faults[key]
    }
    exit bad > 0
  }' | tee "$out/summary.txt"
status=${PIPESTATUS[1]}
# A shard that ended without its line (a crash of the test program itself) is a fault too.
missing=$(grep -L '^memory positions: ' "$out"/*.log || true)
if [[ -n $missing ]]; then
  echo "shards that did not finish:" $missing
  status=1
fi
exit "$status"
