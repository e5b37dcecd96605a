#!/usr/bin/env bash
# Builds the ramp file fuzz target with clang (libFuzzer, ASan, UBSan) in a work folder and runs it.
# Usage: run_fuzz.sh SOURCE_DIR [WORK_DIR] [SECONDS]. Long runs by hand: SECONDS=3600.
set -euo pipefail
src=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
seconds=${3:-20}
cxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14)}
launcher=$(command -v ccache || true)
mkdir -p "$work/obj" "$work/corpus"
flags=(-std=c++20 -gline-tables-only -O0 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$src" -w)

# The ramp code with the stand-ins of the boards it calls, and what it reaches of the lower folders;
# objects go into an archive so only what is needed is linked.
sources=("$src"/instrument/rr_*.cpp "$src/instrument/stubs.cpp" "$src/hw/stubs.cpp" "$src"/config/*.cpp
         "$src/hw/enc_zoom_alloc.cpp" "$src/hw/stubs_config.cpp" "$src/analysis/ipow.cpp"
         "$src"/core/*.cpp "$src"/platform/*.cpp)
compile() {
  local s=$1 o
  o="$work/obj/$(echo "${s#$src/}" | tr '/' '_').o"
  if [[ ! -f "$o" || "$s" -nt "$o" ]]; then
    $launcher "$cxx" "${flags[@]}" -c "$s" -o "$o" 2>"$o.log" || { echo "skipped $s" >&2; rm -f "$o"; }
  fi
}
for s in "${sources[@]}"; do
  compile "$s" &
  while (( $(jobs -r | wc -l) >= 4 )); do wait -n; done
done
wait
rm -f "$work/libtinkrafuzz.a"
ar rcs "$work/libtinkrafuzz.a" "$work"/obj/*.o
$launcher "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src/tests/instrument/fuzz/ramp_fuzz.cpp" \
  "$work/libtinkrafuzz.a" $(pkg-config --libs fftw3 2>/dev/null) -lpthread -ldl -o "$work/ramp_fuzz"

# Seeds: the demo ramps and their configuration file, and a small SWLI ramp.
cp -n "$src"/demo/ramps/* "$src"/tests/instrument/fuzz/seeds/* "$work/corpus/" 2>/dev/null || true
cd "$work"
"$work/ramp_fuzz" -max_total_time="$seconds" -max_len=40000 -print_final_stats=0 "$work/corpus" 2>&1 | tail -n 25
