#!/usr/bin/env bash
# bench/run_basic.sh [BUILD_DIR]: times a BASIC loop of 10^6 inner iterations (s = s + a(i) * 2 inside
# for j = 1 to 1000, for i = 1 to 1000) in tinkra and the same loop in yabasic, in the same run. Each
# interpreter also runs the program without the loop, so start-up and set-up are taken off; the best
# of five runs counts. Prints the time per iteration of each and ends with "basic: <ratio>x yabasic"
# (yabasic's time divided by ours). BUILD_DIR (default build-bench) is configured in Release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
"$here/../tools/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTINKRA_TESTS=OFF -DTINKRA_BENCH=ON
ninja -C "$build" tinkra >/dev/null

if ! command -v yabasic >/dev/null 2>&1; then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq yabasic >/dev/null
  fi
  command -v yabasic >/dev/null 2>&1 || { echo "yabasic is not installed (apt-get install yabasic)" >&2; exit 1; }
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The same program for both interpreters: numbered lines for tinkra, plain lines for yabasic.
setup='dim a(1000)
for i = 1 to 1000
a(i) = i
next i
s = 0'
loop='for j = 1 to 1000
for i = 1 to 1000
s = s + a(i) * 2
next i
next j'
{ printf '%s\n%s\nprint s\n' "$setup" "$loop"; } | awk '{ print NR * 10, $0 }' >"$tmp/loop.bas"
{ printf '%s\nprint s\n' "$setup"; } | awk '{ print NR * 10, $0 }' >"$tmp/base.bas"
{ printf '%s\n%s\nprint s\n' "$setup" "$loop"; } >"$tmp/loop.yab"
{ printf '%s\nprint s\n' "$setup"; } >"$tmp/base.yab"

/usr/bin/python3 - "$build/tinkra" "$tmp" <<'PY'
import subprocess, sys, time

tinkra, tmp = sys.argv[1], sys.argv[2]
N = 1_000_000


def best(cmd, stdin_text, expect):
    times = []
    for _ in range(5):
        t0 = time.perf_counter()
        out = subprocess.run(cmd, input=stdin_text, capture_output=True, text=True, check=False).stdout
        times.append(time.perf_counter() - t0)
        if expect not in out.replace(" ", ""):
            raise SystemExit("%s printed %r, expected %s" % (cmd[0], out, expect))
    return min(times)


ours = best([tinkra, tmp + "/loop.bas"], "run\n", "1.001e+09") - best([tinkra, tmp + "/base.bas"], "run\n", "0")
yab = best(["yabasic", tmp + "/loop.yab"], "", "1001000000") - best(["yabasic", tmp + "/base.yab"], "", "0")
print("tinkra : %.3f us per iteration" % (ours / N * 1e6))
print("yabasic: %.3f us per iteration" % (yab / N * 1e6))
print("basic: %.2fx yabasic" % (yab / ours))
PY
