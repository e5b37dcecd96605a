#!/usr/bin/env bash
# Builds the optimised console and starts it with the given arguments, on the simulated demo
# instrument unless WX_SIM is set (an empty WX_SIM means real hardware).
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
tools/configure.sh build-release -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF
ninja -C build-release tinkra >&2
if [[ -z "${WX_SIM+set}" ]]; then
  export WX_SIM=demo/scenario.toml
fi
exec build-release/tinkra "$@"
