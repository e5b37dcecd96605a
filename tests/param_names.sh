#!/usr/bin/env bash
# tests/param_names.sh PROGRAM...: every test program lists its parameterised cases with parameters
# that print as what they are, never as the raw bytes of a record ("N-byte object <..>"), which change
# from one build to the next and so would rename the test (CTest names a case by it).
set -euo pipefail
fail=0
for program in "$@"; do
  if [[ ! -x $program ]]; then
    echo "no program $program"
    fail=1
    continue
  fi
  raw=$("$program" --gtest_list_tests | grep -E 'GetParam\(\) = [0-9]+-byte object <' || true)
  if [[ -n $raw ]]; then
    echo "$(basename "$program"): parameters printed as bytes:"
    echo "$raw" | head -3
    fail=1
  fi
done
exit $fail
