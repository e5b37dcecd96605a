#!/usr/bin/env bash
# Runs one fuzz target for $TINKRA_FUZZ_SECONDS seconds (default 5) from its seed folders; new
# inputs go to a scratch folder that is removed afterwards. Usage: fuzz_run.sh TARGET [-flag ...] [SEED_DIR ...]
set -euo pipefail
target=$1
shift
flags=()
seeds=()
for arg in "$@"; do
    if [[ $arg == -* ]]; then flags+=("$arg"); else seeds+=("$arg"); fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir corpus
exec "$target" -max_total_time="${TINKRA_FUZZ_SECONDS:-5}" -print_final_stats=0 "${flags[@]}" corpus "${seeds[@]}"
