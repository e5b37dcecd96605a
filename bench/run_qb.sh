#!/usr/bin/env bash
# bench/run_qb.sh [BUILD_DIR] [EXCHANGES] [DOWNLOADS]: the serial instrument board's exchanges at time
# scale 1, in-process on the simulated world's HVT board (QB2 command set) on its pseudo-terminal: the
# wall time of a query answered by a 3-byte reply (EXCHANGES of them, default 2000) and of a 16384-point
# ramp download (DOWNLOADS, default 15), medians with the spread, the machine's load stated before and
# after. Goals: an exchange under 1 ms and a download under 100 ms (medians), and no exchange waiting
# out the line's 100 ms between bytes (the slowest exchange under 100 ms, the slowest download under
# the median + 100 ms). Ends with "qb: <us> us per exchange". BUILD_DIR (default build-bench) is
# configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
exchanges=${2:-2000}
downloads=${3:-15}
"$here/build.sh" "$build" bench_qb TinkraSim

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/board.toml" <<'TOML'
time_scale = 1.0
[instrument]
family = "HVT"
board = "HVT"
[[devices]]
model = "QB2"
com = 3
TOML
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The machine's processors, not the ones this run may use (a run pinned by taskset has one).
echo "machine: $(getconf _NPROCESSORS_ONLN) cores; load average (1, 5, 15 min) at start: $(load)"
out=$(cd "$tmp" && LD_LIBRARY_PATH="$build" TMPDIR="$tmp" "$build/bench/bench_qb" "$tmp/board.toml" "$exchanges" "$downloads")
echo "$out" | grep -v '^median exchange'
exchange=$(echo "$out" | sed -n 's/^median exchange: \([0-9.]*\) us$/\1/p')
download=$(echo "$out" | sed -n 's/^download of .* points: median \([0-9.]*\) ms.*/\1/p')
slow_exchange=$(echo "$out" | sed -n 's/^slowest exchange: \([0-9.]*\) us$/\1/p')
slow_download=$(echo "$out" | sed -n 's/^slowest download: \([0-9.]*\) ms$/\1/p')
# A read that waits out the line's 100 ms shows in the slowest exchange or download, never in a median:
# no exchange may take 100 ms, nor a download 100 ms more than the median one.
met=$(awk -v e="$exchange" -v d="$download" -v se="$slow_exchange" -v sd="$slow_download" \
      'BEGIN { print (e < 1000 && d < 100 && se != "" && se < 100000 && sd != "" && sd < d + 100) ? "met" : "NOT met" }')
echo "load average at end: $(load); goals (exchange under 1000 us, download under 100 ms; slowest exchange" \
     "under 100000 us, slowest download under the median + 100 ms): $met"
echo "qb: $exchange us per exchange"
[[ $met == met ]]
