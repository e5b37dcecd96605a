#!/usr/bin/env bash
# bench/run_basic.sh [BUILD_DIR] [ROUNDS]: eight BASIC workloads (an array accumulation loop, nested
# integer loops with mod, string building with substrings, pos and len, a string grown one character
# at a time, the other common string functions (val$, val, chr$, a comparison), gosub and return in a
# hot loop, 2-D array sweeps, a triple loop), each written for tinkra, Brandy and yabasic. The three
# interpreters run interleaved, round after round (tinkra, brandy, yabasic, tinkra, ...), and each
# one's empty-program time is taken off its loop time. Times are the CPU time (user and system) of
# each run, so that other work on the machine waiting for a core is not counted. Every figure is the
# median over the rounds, with the spread (lowest to highest) beside it; the machine's load is stated
# before and after.
# Ends with "basic: <worst ratio>x brandy, <worst ratio>x yabasic": our loop time over theirs on
# the workload where it is highest (below 1: we are faster everywhere). BUILD_DIR (default
# build-bench) is configured in Release; ROUNDS defaults to 7.
# Other builds of tinkra to compare with (an older commit built in a tree of its own) follow as
# NAME=PATH: each runs in the same rounds, interleaved with the rest, and gets a column of its times
# and of ours over its own ("/NAME"), e.g. bench/run_basic.sh build-bench 7 main=/tmp/main/build-bench/tinkra.
# BENCH_FIGURE=min makes every figure the lowest of the rounds instead of the median: on a machine
# busy with other work the lowest is the run least disturbed by it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-7}
others=("${@:3}")
"$here/build.sh" "$build" tinkra
for tool in yabasic brandy; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (bench/run.sh basic installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$build/tinkra" "$tmp" "$rounds" "${others[@]}" <<'PY'
import os, re, statistics, subprocess, sys

tinkra, tmp, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
lowest = os.environ.get("BENCH_FIGURE", "median") == "min"
figure = min if lowest else statistics.median
FIGURE = "lowest" if lowest else "median"
others = [arg.split("=", 1) for arg in sys.argv[4:]]
for other in others:
    if len(other) != 2 or not os.access(other[1], os.X_OK):
        raise SystemExit("not NAME=PATH of a tinkra build: %s" % "=".join(other))


def shared(text):
    """A workload written once: Tinkra and yabasic take it as it is; Brandy wants its keywords in capitals
    and the result handed over by RESULT."""
    out = []
    for line in text.split("\n"):
        line = re.sub(r"^(dim|for|next) ", lambda m: m.group(1).upper() + " ", line)
        line = re.sub(r"^print ", "RESULT ", line.replace(" to ", " TO "))
        out.append(line)
    return text, "\n".join(out), text


# Each workload in the three dialects. Tinkra and Brandy programs get line numbers 10, 20, 30 ...
# (so "gosub 70" is the seventh line); the last line of each prints or writes the result, which
# must agree between the three to six significant digits. shared() makes the three from one text.
WORKLOADS = {
    "array": shared(
        """dim a(1000)
for i = 1 to 1000
a(i) = i
next i
s = 0
for j = 1 to 15000
for i = 1 to 1000
s = s + a(i) * 2
next i
next j
print s"""),
    "mod": (
        """c% = 0
for i% = 1 to 15000
for j% = 1 to 1000
c% = (c% + i% * j%) mod 9973
next j%
next i%
print c%""",
        """c% = 0
FOR i% = 1 TO 15000
FOR j% = 1 TO 1000
c% = (c% + i% * j%) MOD 9973
NEXT j%
NEXT i%
RESULT c%""",
        """c = 0
for i = 1 to 15000
for j = 1 to 1000
c = mod(c + i * j, 9973)
next j
next i
print c"""),
    "string": (
        """s$ = "abcdefghijklmnopqrstuvwxyz"
n% = 0
for i% = 1 to 3000000
k% = i% mod 20 + 1
t$ = s$[k%;5] & s$[1;3]
n% = n% + pos(s$, t$[2;2]) + len(t$)
next i%
print n%""",
        """s$ = "abcdefghijklmnopqrstuvwxyz"
n% = 0
FOR i% = 1 TO 3000000
k% = i% MOD 20 + 1
t$ = MID$(s$, k%, 5) + LEFT$(s$, 3)
n% = n% + INSTR(s$, MID$(t$, 2, 2)) + LEN(t$)
NEXT i%
RESULT n%""",
        """s$ = "abcdefghijklmnopqrstuvwxyz"
n = 0
for i = 1 to 3000000
k = mod(i, 20) + 1
t$ = mid$(s$, k, 5) + left$(s$, 3)
n = n + instr(s$, mid$(t$, 2, 2)) + len(t$)
next i
print n"""),
    # A string grown one character at a time in place, cut back at 200 characters, its last five
    # characters taken and a pattern it never holds searched through it.
    "append": (
        """dim s$[200]
s$ = "start"
n% = 0
for i% = 1 to 2000000
s$ = s$ & chr$(97 + i% mod 26)
if len(s$) = 200 then s$ = "start"
t$ = s$[len(s$) - 4;5]
n% = n% + pos(s$, "zyx") + len(t$)
next i%
print n%""",
        """s$ = "start"
n% = 0
FOR i% = 1 TO 2000000
s$ = s$ + CHR$(97 + i% MOD 26)
IF LEN(s$) = 200 THEN s$ = "start"
t$ = MID$(s$, LEN(s$) - 4, 5)
n% = n% + INSTR(s$, "zyx") + LEN(t$)
NEXT i%
RESULT n%""",
        """s$ = "start"
n = 0
for i = 1 to 2000000
s$ = s$ + chr$(97 + mod(i, 26))
if len(s$) = 200 s$ = "start"
t$ = mid$(s$, len(s$) - 4, 5)
n = n + instr(s$, "zyx") + len(t$)
next i
print n"""),
    # The other string statements a program uses most: a number made text and read back, a joined
    # text, a comparison, len and pos.
    "strfun": (
        """n% = 0
for i% = 1 to 1000000
a$ = val$(i% mod 99991)
b$ = a$ & "." & chr$(48 + i% mod 10)
x = val(b$)
if b$ < "5" then n% = n% + 1
n% = n% + len(b$) + pos(b$, ".") + int(x) mod 7
next i%
print n%""",
        """n% = 0
FOR i% = 1 TO 1000000
a$ = STR$(i% MOD 99991)
b$ = a$ + "." + CHR$(48 + i% MOD 10)
x = VAL(b$)
IF b$ < "5" THEN n% = n% + 1
n% = n% + LEN(b$) + INSTR(b$, ".") + INT(x) MOD 7
NEXT i%
RESULT n%""",
        """n = 0
for i = 1 to 1000000
a$ = str$(mod(i, 99991))
b$ = a$ + "." + chr$(48 + mod(i, 10))
x = val(b$)
if b$ < "5" n = n + 1
n = n + len(b$) + instr(b$, ".") + mod(int(x), 7)
next i
print n"""),
    "gosub": (
        """s = 0
for i = 1 to 9000000
gosub 70
next i
print s
end
s = s + i
return""",
        """s = 0
FOR i = 1 TO 9000000
GOSUB 70
NEXT i
RESULT s
END
s = s + i
RETURN""",
        """s = 0
for i = 1 to 9000000
gosub add
next i
print s
end
label add
s = s + i
return"""),
    "sweep2d": shared(
        """dim m(100, 100)
for k = 1 to 900
for i = 1 to 100
for j = 1 to 100
m(i, j) = m(i, j) * 0.5 + i - j
next j
next i
next k
t = 0
for i = 1 to 100
for j = 1 to 100
t = t + m(i, j) * i
next j
next i
print t"""),
    "triple": shared(
        """t = 0
for i = 1 to 1500
for j = 1 to 100
for k = 1 to 100
t = t + i * j - k
next k
next j
next i
print t"""),
}
EMPTY = ("print 0", "RESULT 0", "print 0")


def numbered(text):
    return "".join("%d %s\n" % (10 * (k + 1), line) for k, line in enumerate(text.split("\n")))


class Interp:
    def __init__(self, name, write, cmd):
        self.name, self.write, self.cmd = name, write, cmd

    def prepare(self, tag, text):
        path = os.path.join(tmp, "%s.%s" % (tag, self.name))
        self.write(path, tag, text)
        return path

    def run(self, tag, path):
        out = os.path.join(tmp, tag + ".out")
        if os.path.exists(out):
            os.remove(out)
        cmd, stdin = self.cmd(path)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        with open(os.path.join(tmp, "stdout"), "w+") as sink:
            p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=sink, stderr=subprocess.DEVNULL, env=env,
                                 text=True)
            p.stdin.write(stdin)
            p.stdin.close()
            _, _, usage = os.wait4(p.pid, 0)
            p.returncode = 0
            sink.seek(0)
            text = open(out).read() if os.path.exists(out) else sink.read()
        return usage.ru_utime + usage.ru_stime, text


def write_tinkra(path, tag, text):
    open(path, "w").write(numbered(text))


def write_brandy(path, tag, text):
    # Brandy prints to its own screen: the result goes to a file instead.
    out = os.path.join(tmp, tag + ".out")
    lines = text.split("\n")
    body = [("F% = OPENOUT(\"" + out + "\") : BPUT#F%, STR$(" + l[7:] + ") : CLOSE#F%")
            if l.startswith("RESULT ") else l for l in lines]
    open(path, "w").write(numbered("\n".join(body)))


def write_yabasic(path, tag, text):
    open(path, "w").write(text + "\n")


INTERPS = [
    Interp("tinkra", write_tinkra, lambda p: ([tinkra, p], "run\n")),
    Interp("brandy", write_brandy, lambda p: (["brandy", "-quit", p], "")),
    Interp("yabasic", write_yabasic, lambda p: (["yabasic", p], "")),
]
# Other tinkra builds take the tinkra programs (their dialect entry is tinkra's, the first).
for name, path in others:
    INTERPS.append(Interp(name, write_tinkra, lambda p, path=path: ([path, p], "run\n")))
DIALECT = {i.name: (1 if i.name == "brandy" else 2 if i.name == "yabasic" else 0) for i in INTERPS}


def result_of(text):
    for word in reversed(text.replace("\n", " ").split()):
        try:
            return float(word)
        except ValueError:
            continue
    return None


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


print("machine: %d cores; load average (1, 5, 15 min) at start: %s" % (os.cpu_count(), load()))
paths = {}
for interp in INTERPS:
    it = DIALECT[interp.name]
    paths[(interp.name, "empty")] = interp.prepare("empty", EMPTY[it])
    for name, texts in WORKLOADS.items():
        paths[(interp.name, name)] = interp.prepare(name, texts[it])

times = {key: [] for key in paths}
results = {}
for r in range(rounds):
    # Start-up varies most (Brandy's above all): the empty program runs three times a round.
    for name in ["empty"] * 3 + list(WORKLOADS):
        for interp in INTERPS:
            elapsed, text = interp.run(name, paths[(interp.name, name)])
            times[(interp.name, name)].append(elapsed)
            value = result_of(text)
            if value is None:
                raise SystemExit("%s printed no result for %s: %r" % (interp.name, name, text[-200:]))
            results.setdefault(name, {})[interp.name] = value

for name in WORKLOADS:
    ref = results[name]["tinkra"]
    for other, value in results[name].items():
        if abs(value - ref) > 1e-5 * max(1.0, abs(ref)):
            raise SystemExit("%s: tinkra gives %r, %s gives %r" % (name, ref, other, value))

empty = {i.name: figure(times[(i.name, "empty")]) for i in INTERPS}
print("CPU time (user + system) of each run, in ms")
print("empty program (%s of %d, taken off below): %s" %
      (FIGURE, 3 * rounds, ", ".join("%s %.0f ms" % (k, v * 1e3) for k, v in empty.items())))
print("%-8s %s %9s %9s%s" % ("workload", " ".join("%24s" % (i.name + " ms") for i in INTERPS), "/brandy", "/yabasic",
                             "".join(" %9s" % ("/" + name) for name, _ in others)))
worst = {"brandy": 0.0, "yabasic": 0.0}
worst_other = {name: 0.0 for name, _ in others}
for name in WORKLOADS:
    cells, loop = [], {}
    for interp in INTERPS:
        ts = [t - empty[interp.name] for t in times[(interp.name, name)]]
        loop[interp.name] = figure(ts)
        cells.append("%7.1f [%7.1f-%7.1f]" % (loop[interp.name] * 1e3, min(ts) * 1e3, max(ts) * 1e3))
    ratios = {k: loop["tinkra"] / loop[k] for k in list(worst) + list(worst_other)}
    for k in worst:
        worst[k] = max(worst[k], ratios[k])
    for k in worst_other:
        worst_other[k] = max(worst_other[k], ratios[k])
    print("%-8s %s %8.2fx %8.2fx%s" % (name, " ".join("%24s" % c for c in cells), ratios["brandy"], ratios["yabasic"],
                                       "".join(" %8.2fx" % ratios[k] for k in worst_other)))
print("load average at end: %s; the %s of %d interleaved rounds, [lowest-highest] beside it" %
      (load(), FIGURE, rounds))
print("basic: %.2fx brandy, %.2fx yabasic%s" % (worst["brandy"], worst["yabasic"],
                                               "".join(", %.2fx %s" % (v, k) for k, v in worst_other.items())))
PY
