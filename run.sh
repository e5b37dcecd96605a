#!/usr/bin/env bash
# Builds the optimised console and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
tools/configure.sh build-release -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF
ninja -C build-release tinkra >&2
exec build-release/tinkra "$@"
