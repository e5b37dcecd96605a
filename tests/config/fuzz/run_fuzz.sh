#!/usr/bin/env bash
# Builds the calibration reader fuzz target with clang (libFuzzer, ASan, UBSan) in a work folder and
# runs it. Usage: run_fuzz.sh SOURCE_DIR [WORK_DIR] [SECONDS]. Long runs by hand: SECONDS=3600.
set -euo pipefail
src=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
seconds=${3:-20}
cxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14)}
launcher=$(command -v ccache || true)
mkdir -p "$work/obj" "$work/corpus"
flags=(-std=c++20 -gline-tables-only -O0 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$src" -w)

# The library code the reader reaches; objects go into an archive so only what is needed is linked.
# When the short list no longer links (a helper it calls moved), the rest of core and platform is added.
sources=("$src"/config/*.cpp "$src/hw/enc_zoom_alloc.cpp" "$src/hw/stubs_config.cpp" "$src/analysis/ipow.cpp")
for f in dirs err hooks matrix matrix_lists util_file util_time util_string window winutil; do
  [[ -f "$src/core/$f.cpp" ]] && sources+=("$src/core/$f.cpp")
done
for f in clock file_open files memory process tempfile terminal; do
  [[ -f "$src/platform/$f.cpp" ]] && sources+=("$src/platform/$f.cpp")
done
# An object is out of date when its source or any header it included (listed in its .d file) is
# newer: a record whose layout changed must not be read by objects built for the old one.
stale() {
  local s=$1 o=$2 dep
  [[ ! -f "$o" || ! -f "$o.d" || "$s" -nt "$o" ]] && return 0
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$o.d"); do
    [[ "$dep" -nt "$o" ]] && return 0
  done
  return 1
}
compile() {
  local s=$1 o
  o="$work/obj/$(echo "${s#$src/}" | tr '/' '_').o"
  if stale "$s" "$o"; then
    $launcher "$cxx" "${flags[@]}" -MMD -MF "$o.d" -c "$s" -o "$o" 2>"$o.log" || { echo "skipped $s" >&2; rm -f "$o"; }
  fi
}
build() {
  for s in "$@"; do
    compile "$s" &
    while (( $(jobs -r | wc -l) >= $(nproc) )); do wait -n; done
  done
  wait
  rm -f "$work/libcalfuzz.a"
  ar rcs "$work/libcalfuzz.a" "$work"/obj/*.o
  $launcher "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src/tests/config/fuzz/calfile_fuzz.cpp" \
    "$work/libcalfuzz.a" $(pkg-config --libs fftw3 2>/dev/null) -lpthread -ldl -o "$work/calfile_fuzz"
}
rm -f "$work"/obj/*.o.log
if ! build "${sources[@]}" 2>"$work/link.log"; then
  build "$src"/core/*.cpp "$src"/platform/*.cpp
fi

cp -n "$src"/tests/config/data/*.cal "$src"/tests/config/fuzz/corpus/* "$work/corpus/" 2>/dev/null || true
cd "$work"
"$work/calfile_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 "$work/corpus" 2>&1 | tail -n 25
