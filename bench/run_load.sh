#!/usr/bin/env bash
# bench/run_load.sh [BUILD_DIR] [ROUNDS]: loading a program of 100,000 lines, each a print of its own
# literal and a comment, beside Brandy and yabasic (the interpreters of the basic benchmark). Each
# interpreter runs as a process on the same lines in its dialect (Tinkra numbered 10, 20, ...; Brandy
# and yabasic unnumbered, as they take programs) and ends without running them; its run on a program of
# no lines is taken off, so the figure is the loading. Tinkra also loads the same numbered lines in
# decreasing order (every line goes in front of the ones before). Brandy numbers the lines itself and
# its numbers stop at 65279: it loads the first 60,000 lines, and is compared per line. They run
# interleaved, round after round; times are the CPU time (user and system) of each run, medians over
# the rounds with the spread beside them. Then bench_load times in-process, at growing sizes: LoadProgram
# in increasing and in decreasing order (25,000 to 200,000 lines), 10,000 lines deleted one at a time
# (typed line numbers scattered over the program, programs of 50,000 to 200,000 lines) and 20,000
# restore + read (10,000 to 40,000 lines before the DATA line); each with the exponent of its growth
# (1: in proportion to the lines; 0: the same whatever the size). Ends with "load: <ms> ms for 100000
# lines, <a>x brandy, <b>x yabasic, decreasing <c>x increasing; <n> deletes <ms> ms (lines^<e>);
# <n> restores <ms> ms (lines^<e>)": our loading time and its ratio to theirs per line (below 1: we
# are faster), the decreasing load's to the increasing one's, and the two edits at the largest size.
# BUILD_DIR (default build-bench) is configured in Release; ROUNDS defaults to 5.
# Other builds of tinkra to compare with (an older commit built in a tree of its own) follow as
# NAME=PATH of their tinkra, as for bench/run_basic.sh: each loads the same files in the same rounds,
# and when its build folder holds bench/bench_load (built from the same bench/load_bench.cpp) the
# in-process runs alternate with ours, each build's figures with ours over its own beside them.
# BENCH_FIGURE=min makes every figure the lowest of the rounds instead of the median.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
rounds=${2:-5}
others=("${@:3}")
"$here/build.sh" "$build" tinkra bench_load
for tool in yabasic brandy; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (bench/run.sh load installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$build/tinkra" "$build/bench/bench_load" "$tmp" "$rounds" "${others[@]}" <<'PY'
import json, math, os, statistics, subprocess, sys

tinkra, bench, tmp, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
others = [arg.split("=", 1) for arg in sys.argv[5:]]
for other in others:
    if len(other) != 2 or not os.access(other[1], os.X_OK):
        raise SystemExit("not NAME=PATH of a tinkra build: %s" % "=".join(other))
lowest = os.environ.get("BENCH_FIGURE", "median") == "min"
figure = min if lowest else statistics.median
FIGURE = "lowest" if lowest else "median"
LINES = 100000
MARK = os.path.join(tmp, "mark.out")

# Each dialect's program: a first part that leaves a mark and ends, then the lines, never run.
# Tinkra loads the file given on its command line and lists its last line from standard input.
def tinkra_lines(n):
    return "".join('%d print "line %d of the program"; %d ! note %d\n' % (10 * (k + 1), k, k, k) for k in range(n))

def tinkra_lines_decreasing(n):
    return "".join('%d print "line %d of the program"; %d ! note %d\n' % (10 * (k + 1), k, k, k)
                   for k in reversed(range(n)))

def brandy_lines(n):
    head = 'F%%=OPENOUT("%s"):BPUT#F%%,"%d":CLOSE#F%%\nEND\n' % (MARK, n)
    return head + "".join('PRINT "line %d of the program"; %d: REM note %d\n' % (k, k, k) for k in range(n))

def yabasic_lines(n):
    return "print %d\nend\n" % n + "".join('print "line %d of the program", %d // note %d\n' % (k, k, k)
                                           for k in range(n))


class Interp:
    def __init__(self, name, lines, text, cmd, check):
        self.name, self.lines, self.text, self.cmd, self.check = name, lines, text, cmd, check
        self.paths = {}

    def prepare(self, n):
        path = os.path.join(tmp, "%s_%d.bas" % (self.name.replace(" ", "_"), n))
        with open(path, "w") as f:
            f.write(self.text(n))
        self.paths[n] = path

    def run(self, n):
        if os.path.exists(MARK):
            os.remove(MARK)
        cmd, stdin = self.cmd(self.paths[n], n)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", TERM="dumb")
        with open(os.path.join(tmp, "stdout"), "w+") as sink:
            p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=sink, stderr=subprocess.STDOUT, env=env,
                                 text=True)
            p.stdin.write(stdin)
            p.stdin.close()
            _, _, usage = os.wait4(p.pid, 0)
            sink.seek(0)
            said = sink.read()
        if not self.check(said, n):
            raise SystemExit("%s did not load its %d lines: %r" % (self.name, n, said[-300:]))
        return usage.ru_utime + usage.ru_stime


def tinkra_check(said, n):
    return n == 0 or ('%d\tprint "line %d of the program"' % (10 * n, n - 1)) in said

def mark_check(said, n):
    return os.path.exists(MARK) and open(MARK).read().strip() == str(n)

def yabasic_check(said, n):
    return said.strip().endswith(str(n)) and "rror" not in said


INTERPS = [
    Interp("tinkra", LINES, tinkra_lines, lambda p, n: ([tinkra, p], "list %d\n" % (10 * n) if n else ""), tinkra_check),
    Interp("tinkra decreasing", LINES, tinkra_lines_decreasing,
           lambda p, n: ([tinkra, p], "list %d\n" % (10 * n) if n else ""), tinkra_check),
    Interp("brandy", 60000, brandy_lines, lambda p, n: (["brandy", "-quit", p], ""), mark_check),
    Interp("yabasic", LINES, yabasic_lines, lambda p, n: (["yabasic", p], ""), yabasic_check),
]
# Other tinkra builds load the same files as ours (the first two entries).
for name, path in others:
    for order, text in ((name, tinkra_lines), (name + " decreasing", tinkra_lines_decreasing)):
        INTERPS.append(Interp(order, LINES, text,
                              lambda p, n, path=path: ([path, p], "list %d\n" % (10 * n) if n else ""), tinkra_check))


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


print("machine: %d cores; load average (1, 5, 15 min) at start: %s" % (os.cpu_count(), load()))
for interp in INTERPS:
    interp.prepare(0)
    interp.prepare(interp.lines)
times = {(i.name, n): [] for i in INTERPS for n in (0, i.lines)}
for r in range(rounds):
    for big in (False, False, True):
        for interp in INTERPS:
            n = interp.lines if big else 0
            times[(interp.name, n)].append(interp.run(n))

print("CPU time (user + system) of each run, in ms, less the run of a program of no lines")
print("%-18s %8s %12s %28s %12s" % ("", "lines", "no lines", "loading", "per line"))
per_line = {}
for interp in INTERPS:
    empty = figure(times[(interp.name, 0)])
    ts = [t - empty for t in times[(interp.name, interp.lines)]]
    loading = figure(ts)
    per_line[interp.name] = loading / interp.lines
    print("%-18s %8d %9.0f ms %9.1f ms [%7.1f-%7.1f] %9.2f us" %
          (interp.name, interp.lines, empty * 1e3, loading * 1e3, min(ts) * 1e3, max(ts) * 1e3,
           per_line[interp.name] * 1e6))
for name, _ in others:
    print("ours over %s: %.2fx increasing, %.2fx decreasing" %
          (name, per_line["tinkra"] / per_line[name],
           per_line["tinkra decreasing"] / per_line[name + " decreasing"]))

# In-process: ours and each other build's bench_load (when it has one), alternating, three runs each.
benches = [("tinkra", bench)] + [(name, os.path.join(os.path.dirname(path), "bench", "bench_load"))
                                 for name, path in others
                                 if os.access(os.path.join(os.path.dirname(path), "bench", "bench_load"), os.X_OK)]
INPROCESS_RUNS = 3
runs = {name: {} for name, _ in benches}
for r in range(INPROCESS_RUNS):
    for name, program in benches:
        out = os.path.join(tmp, "bench.json")
        subprocess.run([program, "--benchmark_format=json", "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        for b in json.load(open(out))["benchmarks"]:
            if b.get("error_occurred"):
                raise SystemExit("%s bench_load: %s: %s" % (name, b["name"], b.get("error_message")))
            kind, lines = b["run_name"].split("/")[0], int(b["run_name"].split("lines:")[1].split("/")[0])
            runs[name].setdefault((kind, lines), []).append(b["real_time"])
table = {name: {key: figure(ts) for key, ts in by_row.items()} for name, by_row in runs.items()}
rows = table["tinkra"]
print("in-process (thread CPU time, %s of %d runs%s):" %
      (FIGURE, INPROCESS_RUNS, ", alternating with " + ", ".join(n for n, _ in benches[1:]) if len(benches) > 1 else ""))
WHAT = {"BM_load": ("load", "line", 1), "BM_load_descending": ("load_descending", "line", 1),
        "BM_delete": ("10000 deletes", "delete", 10000), "BM_restore": ("20000 restores", "restore", 20000)}
# Another build's bench_load may time other sizes, or lack a kind of row altogether (one from before the
# deletions and restores were timed): only the rows both have are set side by side, and the others are named.
growths = {}
for name, _ in benches:
    growth = growths[name] = {}
    got = table[name]
    lacks, extra = [], []
    for kind, (title, unit, count) in WHAT.items():
        sizes = sorted(n for k, n in got if k == kind)
        if name != "tinkra":
            ours = sorted(n for k, n in rows if k == kind)
            if sizes:
                lacks += ["%s at %d lines" % (title, n) for n in ours if n not in sizes]
            else:
                lacks.append("%s at any size" % title)
            extra += ["%s at %d lines" % (title, n) for n in sizes if n not in ours]
            sizes = [n for n in sizes if n in ours]
        if not sizes:
            continue
        cells = ["%d lines %.0f ms (%.2f us/%s%s)" %
                 (n, got[(kind, n)], got[(kind, n)] * 1e3 / (count if count > 1 else n), unit,
                  "" if name == "tinkra" else ", ours %.2fx" % (rows[(kind, n)] / got[(kind, n)]))
                 for n in sizes]
        grows = ""
        if len(sizes) > 1:
            growth[kind] = math.log(got[(kind, sizes[-1])] / got[(kind, sizes[0])]) / math.log(sizes[-1] / sizes[0])
            grows = "; grows as lines^%.2f" % growth[kind]
        print("  %-9s %-16s %s%s" % (name, title, ", ".join(cells), grows))
    if lacks:
        print("  %-9s has no row of %s" % (name, ", ".join(lacks)))
    if extra:
        print("  %-9s rows left out, ours has none of them: %s" % (name, ", ".join(extra)))
growth = growths["tinkra"]
print("load average at end: %s; the %s of %d interleaved rounds, [lowest-highest] beside it" %
      (load(), FIGURE, rounds))
largest = {kind: max(n for k, n in rows if k == kind) for kind in WHAT}
print("load: %.0f ms for %d lines, %.2fx brandy, %.2fx yabasic, decreasing %.2fx increasing; "
      "10000 deletes %.0f ms (lines^%.2f); 20000 restores %.0f ms (lines^%.2f)" %
      (per_line["tinkra"] * LINES * 1e3, LINES, per_line["tinkra"] / per_line["brandy"],
       per_line["tinkra"] / per_line["yabasic"], per_line["tinkra decreasing"] / per_line["tinkra"],
       rows[("BM_delete", largest["BM_delete"])], growth["BM_delete"],
       rows[("BM_restore", largest["BM_restore"])], growth["BM_restore"]))
PY
