#!/usr/bin/env bash
# Builds the optimised console and starts it with the given arguments, on the simulated demo
# instrument unless WX_SIM is set (an empty WX_SIM means real hardware).
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
if [[ ! -f build-release/build.ninja ]]; then
  echo "run.sh: first build of the console in build-release/ (about 530 files: roughly 5 minutes on 4 idle" \
       "cores, 15 to 20 on one); later starts rebuild only what changed" >&2
fi
tools/configure.sh build-release -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF
ninja -C build-release tinkra >&2
if [[ -z "${WX_SIM+set}" ]]; then
  export WX_SIM=demo/scenario.toml
fi
exec build-release/tinkra "$@"
