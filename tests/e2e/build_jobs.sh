#!/usr/bin/env bash
# tests/e2e/build_jobs.sh SOURCE_DIR BUILD_DIR: ./run.sh, ./test.sh and the benchmarks' builds take their job count
# from the environment for a shared machine (tools/jobs.sh): CMAKE_BUILD_PARALLEL_LEVEL when set, the processors when
# unset or empty, and anything but a number of jobs refused with its value; each hands it to ninja, test.sh to ctest
# too (two tests a job). The sub-builds keep within it: each is a test (tests/nested_build.sh) that takes its share of jobs, fewer
# under a lower limit, and holds twice its share of CTest's slots; its family's tests wait for it.
set -uo pipefail
source=$1
build=$2
jobs=$source/tools/jobs.sh
fail=0
expect() {   # expect NAME WANTED GOT
  if [[ "$3" != "$2" ]]; then
    echo "$1: wanted '$2', got '$3'"
    fail=1
  fi
}
expect "unset" "$(nproc)" "$(env -u CMAKE_BUILD_PARALLEL_LEVEL "$jobs" 2>&1)"
expect "empty" "$(nproc)" "$(CMAKE_BUILD_PARALLEL_LEVEL= "$jobs" 2>&1)"
expect "3" "3" "$(CMAKE_BUILD_PARALLEL_LEVEL=3 "$jobs" 2>&1)"
for bad in 0 -2 x 2x " 2"; do
  out=$(CMAKE_BUILD_PARALLEL_LEVEL=$bad "$jobs" 2>&1)
  expect "status for '$bad'" 2 "$?"
  expect "'$bad'" "CMAKE_BUILD_PARALLEL_LEVEL=$bad: a number of jobs, 1 or more, is wanted" "$out"
done
for script in run.sh test.sh; do
  grep -q '^ *jobs=$(tools/jobs.sh)' "$source/$script" || { echo "$script does not ask tools/jobs.sh"; fail=1; }
  grep -q '^ *ninja -j "$jobs" ' "$source/$script" || { echo "$script does not give ninja the job count"; fail=1; }
done
grep -q '^ctest .* -j "$((2 \* jobs))"' "$source/test.sh" || { echo "test.sh does not give ctest two tests a job"; fail=1; }

# A sub-build's jobs, through a cmake that says what it is asked.
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "$*"\n' > "$fake/cmake"
chmod +x "$fake/cmake"
mkdir "$fake/sub"
touch "$fake/settings.cmake"
for limit in 1 2 3 8; do
  share=$((limit < 3 ? limit : 3))
  out=$(CMAKE_BUILD_PARALLEL_LEVEL=$limit PATH="$fake:$PATH" bash "$source/tests/nested_build.sh" 3 "$source" \
        "$fake/sub" "$fake/settings.cmake" one two 2>&1)
  expect "a sub-build's first run under the limit $limit" \
    "-C $fake/settings.cmake -S $source -B $fake/sub -G Ninja"$'\n'"--build $fake/sub --parallel $share --target one two" "$out"
done

# The e2e rows of the build apart from the source run two a job of the share its test holds, fewer under a
# lower limit, through a ctest that says what it is asked.
printf '#!/bin/sh\necho "$*"\n' > "$fake/ctest"
chmod +x "$fake/ctest"
mkdir "$fake/outside"
for limit in 1 2 8; do
  slots=$((limit < 2 ? 2 * limit : 4))
  expect "the e2e rows apart from the source under the limit $limit" \
    "--test-dir $fake/outside -R ^e2e\. -j $slots --output-on-failure --timeout 300" \
    "$(CMAKE_BUILD_PARALLEL_LEVEL=$limit PATH="$fake:$PATH" bash "$source/tests/outside_run.sh" "$fake/outside" 4 "$source" 2>&1)"
done

# The benchmarks build through bench/build.sh, which gives ninja the same job count and shows its progress
# (ninja's output goes to standard error, the benchmark's figures alone to standard output), and says so
# before a first build.
printf '#!/bin/sh\necho "ninja $*"\n' > "$fake/ninja"
chmod +x "$fake/ninja"
mkdir "$fake/bench"
out=$(CMAKE_BUILD_PARALLEL_LEVEL=3 PATH="$fake:$PATH" bash "$source/bench/build.sh" "$fake/bench" one two 2>"$fake/said")
expect "bench/build.sh's standard output" "" "$out"
expect "bench/build.sh's first build" \
  "bench: first build of the benchmarks in $fake/bench (3 jobs at a time, CMAKE_BUILD_PARALLEL_LEVEL sets how many);"\
" later runs rebuild only what changed"$'\n'"ninja -j 3 -C $fake/bench one two" "$(cat "$fake/said")"
touch "$fake/bench/build.ninja"
expect "bench/build.sh's later build" "ninja -j 2 -C $fake/bench one" \
  "$(CMAKE_BUILD_PARALLEL_LEVEL=2 PATH="$fake:$PATH" bash "$source/bench/build.sh" "$fake/bench" one 2>&1)"
for script in "$source"/bench/run_*.sh; do
  grep -q '^"$here/build.sh" "$build" ' "$script" || { echo "$script does not build through bench/build.sh"; fail=1; }
  if grep -q '^ *ninja ' "$script"; then
    echo "$script runs ninja itself"
    fail=1
  fi
done

# Each sub-build's test holds twice its share of CTest's slots and is the fixture its family's tests need.
if ! ctest --test-dir "$build" --show-only=json-v1 > "$fake/tests.json"; then
  echo "ctest cannot list the tests of $build"
  fail=1
fi
python3 - "$fake/tests.json" <<'PY' || fail=1
import json, sys
tests = {t["name"]: t for t in json.load(open(sys.argv[1]))["tests"]}
props = lambda t: {p["name"]: p["value"] for p in t.get("properties", [])}
bad = []
for family in ("tsan", "fuzz", "outside"):
    members = [n for n, t in tests.items() if family in props(t).get("LABELS", []) and n != family + ".build"]
    if not members:
        continue
    build = tests.get(family + ".build")
    if build is None:
        bad.append("the %s tests have no build of their own" % family)
        continue
    p = props(build)
    command = build["command"]
    share = int(command[[a.endswith("/tests/nested_build.sh") for a in command].index(True) + 1])
    if p.get("PROCESSORS") != 2 * share:
        bad.append("%s.build holds %s of CTest's slots for %d jobs" % (family, p.get("PROCESSORS"), share))
    if p.get("FIXTURES_SETUP") != [family + "_build"]:
        bad.append("%s.build is not the fixture %s_build" % (family, family))
    bad += ["%s does not wait for %s.build" % (n, family) for n in members
            if family + "_build" not in props(tests[n]).get("FIXTURES_REQUIRED", [])]
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
PY
exit $fail
