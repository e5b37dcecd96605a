#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake args...]: configures a build tree once, with ccache.
set -euo pipefail
dir=$1; shift
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
fi
