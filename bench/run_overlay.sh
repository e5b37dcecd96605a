#!/usr/bin/env bash
# bench/run_overlay.sh [BUILD_DIR] [OTHER_TINKRA] [N]: times N `window` statements typed in the console with
# live video on, on the simulated demo instrument (time scale 1) with its 640 x 480 camera and with the
# same camera made 2048 x 2048: from the moment the lines are typed until the console answers the line
# after them (the same line alone is timed too and taken off), wall time, per statement. N (default 2000)
# is the same for this build's console and for OTHER_TINKRA, a second program to time beside it: fewer
# statements would leave their time within the spread of the line timed alone. An older build whose
# statements each wait for the picture to be written (up to 2 s at 2048 x 2048) takes N times that a
# pass, nine passes a camera: give it a smaller N then, for both. Each round starts a console for each
# camera and program, takes three passes in it and ends it; rounds alternate the cameras and the
# programs, so that a change in the machine's load falls on all of them. Each pass also times an
# `acquire 0 0` in the default window with live video on, the instrument powered on (`reset inst 1`):
# the grab waits for no picture being written.
# Prints the medians of nine passes and the machine's load before and after, and ends with
# "overlay: <us> us a statement at 640x480, <us> us at 2048x2048, <r>x (goal 1.5)": an overlay
# statement costs what it draws, not the picture's size, so the ratio stays near 1. BUILD_DIR (default
# build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
other=${2:-}
statements=${3:-2000}
if [[ ! "$statements" =~ ^[1-9][0-9]*$ ]]; then
  echo "run_overlay.sh: $statements is not a number of statements" >&2
  exit 2
fi
"$here/build.sh" "$build" tinkra
build=$(cd "$build" && pwd)
if [[ -n "$other" && ! -x "$other" ]]; then
  echo "run_overlay.sh: $other is not a program" >&2
  exit 2
fi
if [[ -n "$other" ]]; then
  other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")   # the consoles run in a folder of their own
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$here/demo_cameras.sh"
demo_cameras "$tmp"   # scenario.toml and large.toml, the same instrument with a 2048 x 2048 camera

/usr/bin/python3 - "$build/tinkra" "$tmp" "$other" "$here" "$statements" <<'PY'
import os, statistics, sys

ours, tmp, other = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, sys.argv[4])
statements = int(sys.argv[5])
from console_typing import Console
programs = [("ours", ours, statements)] + ([("other", other, statements)] if other else [])
cameras = [("640x480", "scenario.toml"), ("2048x2048", "large.toml")]
ROUNDS, PASSES = 3, 3


def windows(n):
    """n window statements of different places and sizes, all inside the smaller camera."""
    return "".join("window %d %d %d %d\n" % (10 + 20 * (k % 16), 5 + 15 * (k % 16), 100 + 7 * (k % 16), 80 + 5 * (k % 16))
                   for k in range(n))


def console_on(program, scenario):
    env = dict(os.environ, WX_SIM=os.path.join(tmp, scenario), TMPDIR=tmp, WX_LIVE_PNG=os.path.join(tmp, "live.png"))
    for name in ("WX_CONFIG_DIR", "WX_RAMPS_DIR"):   # the scenario's folders
        env.pop(name, None)
    return Console(program, env, tmp)


times = {(name, camera): [] for name, _, _ in programs for camera, _ in cameras}
acquires = {(name, camera): [] for name, _, _ in programs for camera, _ in cameras}
print("load before: %.2f %.2f %.2f" % os.getloadavg())
for r in range(ROUNDS):
    order = cameras if r % 2 == 0 else cameras[::-1]
    for camera, scenario in order:
        for name, program, n in (programs if r % 2 == 0 else programs[::-1]):
            console = console_on(program, scenario)
            console.typed('reset 1 "dunlin.cal"\nreset inst 1\nwrite inst llc 1000\nfg_grab_live(1)\nwindow default\n'
                          'print "ready"\n', "ready\n")
            for _ in range(PASSES):
                alone = console.typed('print "mark"\n', "mark\n")
                took = console.typed(windows(n) + 'print "mark"\n', "mark\n")
                times[(name, camera)].append((took - alone) * 1e6 / n)
                console.typed('window default\nprint "mark"\n', "mark\n")
                alone = console.typed('print "mark"\n', "mark\n")
                took = console.typed('acquire 0 0\nprint "mark"\n', "mark\n")
                acquires[(name, camera)].append((took - alone) * 1e3)
            console.end()
print("load after: %.2f %.2f %.2f" % os.getloadavg())
medians = {key: statistics.median(values) for key, values in times.items()}
for name, _, n in programs:
    for camera, _ in cameras:
        values = times[(name, camera)]
        print("%-5s %4d window statements, live video on, %-9s: median %9.1f us a statement (%.1f to %.1f)" %
              (name, n, camera, medians[(name, camera)], min(values), max(values)))
for name, _, _ in programs:
    for camera, _ in cameras:
        values = acquires[(name, camera)]
        print("%-5s acquire 0 0, live video on, %-9s: median %7.1f ms (%.1f to %.1f)" %
              (name, camera, statistics.median(values), min(values), max(values)))
for name, _, _ in programs[1:]:
    print("%s: %.1f us a statement at 640x480, %.1f us at 2048x2048, %.2fx" %
          (name, medians[(name, "640x480")], medians[(name, "2048x2048")],
           medians[(name, "2048x2048")] / medians[(name, "640x480")]))
small, large = medians[("ours", "640x480")], medians[("ours", "2048x2048")]
ratio = large / small
print("overlay: %.1f us a statement at 640x480, %.1f us at 2048x2048, %.2fx (goal 1.5)%s" %
      (small, large, ratio, "" if ratio <= 1.5 else "; OVER the goal"))
PY
