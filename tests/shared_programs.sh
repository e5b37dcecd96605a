#!/usr/bin/env bash
# tests/shared_programs.sh PROGRAM=OBJECT_DIR... -- ARCHIVE...: no test program that holds the tests of a
# whole folder defines a function or variable that a library it links also defines (the archives it is
# linked from, the shared libraries it loads). A test that puts a double of its own in a library
# function's place at link time would have every other test of its folder run against the double: it
# needs a program of its own (TINKRA_TESTS_OWN_PROGRAM in tests/CMakeLists.txt). OBJECT_DIR holds the
# program's objects.
set -euo pipefail
programs=()
while [[ $# -gt 0 && $1 != -- ]]; do
  programs+=("$1")
  shift
done
shift
archives=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every global symbol the archives define.
for lib in "${archives[@]}"; do
  nm -g --defined-only "$lib" 2>/dev/null | awk 'NF == 3 && $2 ~ /[TDBRV]/ { print $3 }'
done | sort -u > "$work/archives"

# What each shared library the programs load exports, read once.
for pair in "${programs[@]}"; do
  ldd "${pair%%=*}" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
done | sort -u > "$work/shared"
while read -r lib; do
  nm -D --defined-only "$lib" 2>/dev/null | awk 'NF == 3 && $2 ~ /[TDBRVWi]/ { sub(/@.*/, "", $3); print $3 }' |
    sort -u > "$work/exports.$(basename "$lib")"
done < "$work/shared"

fail=0
for pair in "${programs[@]}"; do
  program=${pair%%=*}
  dir=${pair#*=}
  name=$(basename "$program")
  objects=$(find "$dir" -name '*.o' | sort)
  if [[ ! -x $program || -z $objects ]]; then
    echo "$name: no program or no objects in $dir"
    fail=1
    continue
  fi
  # What the archives and the shared libraries it loads define.
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r lib; do
    cat "$work/exports.$(basename "$lib")"
  done | sort -u | sort -u -m - "$work/archives" > "$work/defined"
  # The strong definitions of the program's own objects, the sanitizers' own symbols left out.
  clashes=$(nm -g --defined-only $objects | awk 'NF == 3 && $2 ~ /[TDBR]/ && $3 !~ /^(__|_GLOBAL)/ { print $3 }' |
            sort -u | comm -12 - "$work/defined")
  if [[ -n $clashes ]]; then
    echo "$name: its tests define what a library it links defines (such a test needs a program of its own):"
    echo "$clashes" | c++filt | head -10 | sed 's/^/  /'
    fail=1
  fi
done
exit $fail
