#!/usr/bin/env bash
# Builds the optimised console in the checkout and starts it with the given arguments in the caller's
# folder (a program's name and the files it writes are the caller's), on the simulated demo instrument
# of the checkout unless WX_SIM is set (a relative WX_SIM is the caller's too; an empty one means real
# hardware). The build takes as many jobs at a time as CMAKE_BUILD_PARALLEL_LEVEL says, else one per
# processor.
set -euo pipefail
# The checkout is the script's own folder, the link resolved when it is reached through one
# (`ln -s ~/tinkra/run.sh ~/bin/tinkra`).
checkout=$(dirname "$(readlink -f "$0")")
# The build runs in the checkout, in a shell of its own: the console starts where the caller stands.
(
  cd "$checkout"
  tools/deps.sh
  jobs=$(tools/jobs.sh)
  # The compiler cache takes a missed file's headers from the compiler's own dependency list instead of
  # preprocessing the file a second time: with an empty cache (a fresh machine) a build costs a sixth more
  # without it.
  export CCACHE_DEPEND=true
  # It names the checkout's files relative to the build folder and leaves the folder out of its key, so
  # a build of the same sources in another clone or worktree takes what this machine compiled before.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  if [[ ! -f build-release/build.ninja ]]; then
    echo "run.sh: first build of the console in $checkout/build-release/ (about 4 minutes of processor time" \
         "on a quiet machine, more on a busy one, ninja counting the steps as it goes; $jobs jobs at a time," \
         "CMAKE_BUILD_PARALLEL_LEVEL sets how many); later starts rebuild only what changed" >&2
  fi
  tools/configure.sh build-release -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF
  ninja -j "$jobs" -C build-release tinkra >&2
)
if [[ -z "${WX_SIM+set}" ]]; then
  export WX_SIM=$checkout/demo/scenario.toml
fi
exec "$checkout/build-release/tinkra" "$@"
