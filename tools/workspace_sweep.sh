#!/usr/bin/env bash
# tools/workspace_sweep.sh [BUILD_DIR]: refuses every memory request of every workspace road in turn, one
# console each (scratch, del, typed lines, renum, load, loadsub, edit, and a typed line's parse; the suite
# runs a sample of each road's positions that turns with the day), and prints each road's count of
# requests. The build is a sanitizer build by default, whose consoles also report what a refusal leaked.
set -euo pipefail
build=${1:-build-asan}
export TINKRA_SWEEP_ALL=1
"$build/tests/test_e2e" --gtest_filter='WorkspaceRefusals.*:MemoryLimits.ATypedLineRefusedAtEachPosition*' | grep -E '^\[ *(road|OK|FAILED|PASSED) *\]'
