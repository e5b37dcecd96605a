#!/usr/bin/env bash
# bench/run.sh NAME: builds what benchmark NAME needs (optimised, build-bench/) and prints its figures.
# Each benchmark has its own script bench/run_NAME.sh; this is the one entry point.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")   # bench/, also when the script is reached through a link
name=${1:-}
if [[ -z "$name" || ! -x "$here/run_$name.sh" ]]; then
  echo "usage: bench/run.sh NAME   (NAME: $(cd "$here" && ls run_*.sh 2>/dev/null | sed 's/^run_//; s/\.sh$//' | tr '\n' ' '))" >&2
  exit 2
fi
# What a benchmark compares against, beyond the everyday build and test packages.
case "$name" in
  basic | load) reference=(yabasic brandy) ;;
  *) reference=() ;;
esac
"$here/../tools/deps.sh" "${reference[@]}"
shift
# Each benchmark's script builds what it needs in the build folder (bench/build.sh).
exec "$here/run_$name.sh" "$here/../build-bench" "$@"
