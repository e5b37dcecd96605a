#!/usr/bin/env bash
# bench/run_worldmem.sh [BUILD_DIR] [BEFORE_BUILD_DIR]: the console's resident memory as the simulated
# instrument works: the demo's Dunlin instrument (its camera made 64 x 48 so that a frame costs next to
# nothing, time scale 20000) runs `acquire 0 0` in a program, and the console's resident set
# (/proc/<pid>/status VmRSS) is read after 1,000 and after 10,000 acquisitions; the growth per
# acquisition is the difference over the 9,000 between. Two rows: the demo as it is (no log folder) and
# with `log_dir` set. With BEFORE_BUILD_DIR (a Release build of another version, its tinkra built) the
# same rows run on it too, alternating with ours, and the lines stand side by side. Ends with
# "worldmem: <kb> KB per acquisition" (ours, without a log folder), and the other version's figure
# beside it when there is one. BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
before=${2:-}
"$here/build.sh" "$build" tinkra
if [[ -n "$before" && ! -x "$before/tinkra" ]]; then
  echo "no tinkra in $before (build it there first: ninja -C $before tinkra)" >&2
  exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$here/../demo" "$tmp" "$build/tinkra" ${before:+"$before/tinkra"} <<'PY'
import os, subprocess, sys

demo, tmp, ours = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
theirs = sys.argv[4] if len(sys.argv) > 4 else None
FIRST, THEN = 1000, 9000


def scenario(name, log_dir):
    folder = os.path.join(tmp, name)
    os.makedirs(os.path.join(folder, "logs"))
    path = os.path.join(folder, "world.toml")
    with open(path, "w") as f:
        f.write("time_scale = 20000.0\n")
        if log_dir:
            f.write('log_dir = "logs"\n')
        f.write('[instrument]\nfamily = "Dunlin"\nboard = "Dunlin"\nconfig_dir = "%s"\ncalibration = "dunlin.cal"\n'
                'config_copy = true\n[camera]\nwidth = 64\nheight = 48\nbits = 8\nframe_rate = 30.0\n' % demo)
    return folder, path


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SystemExit("no VmRSS for %d" % pid)


def measure(exe, name, log_dir):
    """Resident KB after FIRST and after FIRST + THEN acquisitions."""
    folder, path = scenario(name, log_dir)
    env = dict(os.environ, WX_SIM=path, TMPDIR=folder)
    for var in ("WX_CONFIG_DIR", "WX_RAMPS_DIR", "WX_INSTALL_DIR", "WX_LIVE_PNG"):
        env.pop(var, None)
    console = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env, cwd=folder, bufsize=0)
    seen = b""

    def typed(text, answer):
        nonlocal seen
        console.stdin.write(text.encode())
        while answer.encode() not in seen:
            more = os.read(console.stdout.fileno(), 65536)
            if not more:
                raise SystemExit("%s: the console ended: %s" % (name, seen[-2000:].decode(errors="replace")))
            seen += more
        if b"Error" in seen:
            raise SystemExit("%s: the console reported: %s" % (name, seen[-2000:].decode(errors="replace")))
        seen = b""

    typed('reset 1 "dunlin.cal"\nreset inst 1\nprint "on"\n', "on\n")
    loop = "10 window default\n15 write inst llc 1000\n20 for i = 1 to %d\n30 acquire 0 0\n40 next i\n50 print \"mark\"\n"
    typed(loop % FIRST + "run\n", "mark\n")
    first = rss_kb(console.pid)
    typed("20 for i = 1 to %d\nrun\n" % THEN, "mark\n")
    last = rss_kb(console.pid)
    console.stdin.write(b"quit\n")
    console.stdin.close()
    console.wait()
    return first, last


versions = [("ours", ours)] + ([("before", theirs)] if theirs else [])
results = {}
for log_dir in (False, True):
    for label, exe in (versions[::-1] if theirs else versions):
        row = "%s %s" % (label, "log_dir" if log_dir else "no log folder")
        first, last = measure(exe, row.replace(" ", "_"), log_dir)
        results[(label, log_dir)] = (first, last)
for log_dir in (False, True):
    for label, _ in versions:
        first, last = results[(label, log_dir)]
        print("worldmem %-6s %-13s: resident %7.1f MB after %d acquisitions, %7.1f MB after %d, %6.2f KB per acquisition"
              % (label, "log_dir" if log_dir else "no log folder", first / 1024.0, FIRST, last / 1024.0, FIRST + THEN,
                 (last - first) / float(THEN)))
per = lambda label: (results[(label, False)][1] - results[(label, False)][0]) / float(THEN)
line = "worldmem: %.2f KB per acquisition" % per("ours")
if theirs:
    line += " (before: %.2f KB)" % per("before")
print(line)
PY
