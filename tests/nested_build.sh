#!/usr/bin/env bash
# tests/nested_build.sh SHARE SOURCE_DIR BUILD_DIR SETTINGS TARGET...: a sub-build of the sanitizer build
# (the ThreadSanitizer programs, the fuzz targets), run as the test that its family's tests need first
# (tests/nested_build.cmake), so that the suite's other tests run meanwhile. It is configured from
# SETTINGS (an initial cache) when it has no build yet or SETTINGS changed since, then its targets are
# brought up to date with SHARE jobs at a time, or fewer when the suite's limit is lower
# (CMAKE_BUILD_PARALLEL_LEVEL, else the processors: tools/jobs.sh). Its test holds twice SHARE of CTest's
# slots (two tests a job), so the sub-builds' compilers and the tests beside them keep within the limit.
set -euo pipefail
share=$1 source=$2 dir=$3 settings=$4
shift 4
limit=$("$source/tools/jobs.sh")
if ((share > limit)); then
  share=$limit
fi
if [[ ! -f $dir/build.ninja || $settings -nt $dir/CMakeCache.txt ]]; then
  cmake -C "$settings" -S "$source" -B "$dir" -G Ninja
fi
exec cmake --build "$dir" --parallel "$share" --target "$@"
