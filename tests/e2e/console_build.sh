#!/usr/bin/env bash
# tests/e2e/console_build.sh SOURCE_DIR: the build ./run.sh makes (Release, no tests) builds the console,
# the world and the substitutes it loads, and nothing only the tests use: no variant of a substitute
# library (compiled with its own -D switches, or put under tests/), no test support.
set -euo pipefail
source=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF >/dev/null
commands=$(ninja -C "$dir" -t commands tinkra)
fail=0
for needed in libTinkraSim.so libBrenhollow.so libZuVov.so libVarnCANopen.so; do
  grep -q -- "$needed" <<<"$commands" || { echo "the console's build does not make $needed"; fail=1; }
done
test_only=$(grep -E -- '-DBH_[A-Z_]+|/tests/|tinkra_test_support|gtest' <<<"$commands" | head -3 || true)
if [[ -n "$test_only" ]]; then
  echo "the console's build makes what only the tests use:"
  echo "$test_only"
  fail=1
fi
exit $fail
