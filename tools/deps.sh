#!/usr/bin/env bash
# tools/deps.sh [PACKAGE...]: installs the Debian packages the build and the tests need, and any named
# beside them (a benchmark's references), when missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang lld ccache bison pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libfftw3-dev libtomlplusplus-dev libinih-dev libpng-dev python3 python3-numpy python3-scipy
          python3-skimage "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
