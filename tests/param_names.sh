#!/usr/bin/env bash
# tests/param_names.sh SOURCE_DIR BUILD_DIR: every parameterised test program lists its cases with
# parameters that print as what they are, never as the raw bytes of a record ("N-byte object <..>"),
# which change from one build to the next and so would rename the test (CTest names a case by it).
set -euo pipefail
source=$1
build=$2
fail=0
while IFS= read -r src; do
  rel=${src#"$source/tests/"}
  folder=${rel%%/*}
  stem=$(basename "$src" .cpp)
  program=$build/tests/test_${folder}_${stem}
  if [[ ! -x $program ]]; then
    echo "$rel: no program $program"
    fail=1
    continue
  fi
  raw=$("$program" --gtest_list_tests | grep -E 'GetParam\(\) = [0-9]+-byte object <' || true)
  if [[ -n $raw ]]; then
    echo "$rel: parameters printed as bytes:"
    echo "$raw" | head -3
    fail=1
  fi
done < <(grep -rlE --include='*.cpp' 'INSTANTIATE_TEST_SUITE_P' "$source/tests" | grep -vE '/(fakes|fuzz|ref|data)/' | sort)
exit $fail
