#!/usr/bin/env bash
# The layering checker passes a tree that keeps to the layers and refuses each kind of crossing.
set -u
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{core,basic,console,sim,config}
echo '#include "core/err.h"' > "$tree/config/ok.cpp"
echo '#include "basic/host.h"' > "$tree/console/ok.cpp"
python3 "$checker" "$tree" || { echo "a tree that keeps to the layers was refused"; exit 1; }
fail=0
for bad in 'core/up.cpp:#include "console/session.h"' 'basic/up.h:#include "console/x.h"' \
           'config/side.cpp:#include "analysis/x.h"' 'console/sim.cpp:#include "sim/world.h"'; do
    file=${bad%%:*}; line=${bad#*:}
    echo "$line" > "$tree/$file"
    out=$(python3 "$checker" "$tree")
    if [[ $? -eq 0 || "$out" != *"$file:1:"* ]]; then
        echo "not refused: $file: $line"; fail=1
    fi
    rm "$tree/$file"
done
exit $fail
