#!/usr/bin/env bash
# bench/run_posinstr.sh [BUILD_DIR] [READINGS]: times an HDX reading (count and status lines) with the
# simulated board over its pseudo-terminal at time scale 1, READINGS times (default 2000) after a
# warm-up, and a Pernix reading against the same register reads made bare, on the wall clock; states
# the machine's load before and after. Goals: the median HDX reading under 2000 us and no exchange
# waiting out a time-out (the slowest reading under 100 ms, the line's shortest time-out), the
# Pernix reading within 1.2 times its bare register reads.
# Ends with "posinstr: <median us> us per HDX reading". BUILD_DIR (default build-bench) is in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
readings=${2:-2000}
"$here/build.sh" "$build" bench_posinstr tinkra

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/posinstr.toml" <<'TOML'
time_scale = 1.0
[instrument]
[stage]
[[stage.axes]]
name = "z"
[[devices]]
model = "HDX"
com = 7
[[devices]]
model = "Pernix"
board = 1
TOML
printf 'Version 3\nChannel 1 0 0 0 2 3 1 1.0 Zaxis\n' > "$tmp/pernix.cfg"
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The machine's processors, not the ones this run may use (a run pinned by taskset has one).
echo "machine: $(getconf _NPROCESSORS_ONLN) cores; load average (1, 5, 15 min) at start: $(load)"
out=$(cd "$tmp" && LD_LIBRARY_PATH="$build" TMPDIR="$tmp" "$build/bench/bench_posinstr" "$tmp/posinstr.toml" \
      "$tmp/pernix.cfg" "$readings")
echo "$out"
median=$(echo "$out" | sed -n 's/^median: \([0-9.]*\) us$/\1/p')
ratio=$(echo "$out" | sed -n 's/^ratio: \([0-9.]*\)$/\1/p')
slowest=$(echo "$out" | sed -n 's/^slowest: \([0-9.]*\) us$/\1/p')
# A read that waits out a time-out takes 100 ms at least (the gap allowed between bytes; 2 s for a first
# byte): the slowest reading shows it, the median not.
goal=$(awk -v m="$median" -v s="$slowest" 'BEGIN { print (m < 2000 && s != "" && s < 100000 ? "met" : "NOT met") }')
pgoal=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "NOT met") }')
echo "load average at end: $(load); goals: HDX median under 2000 us and slowest under 100000 us, $goal;" \
     "Pernix within 1.2x, $pgoal"
echo "posinstr: $median us per HDX reading"
[[ $goal == met && $pgoal == met ]]
