"""The matrix statements whose work grows as the cube of the size, `mat a = b * c` (1000 x 1000 to 3000 x 3000) and
`mat a = inv(b)` (1000 x 1000 and 2000 x 2000), typed on a pseudo-terminal five times in a row (the first after the
`dim`, its target never written; the later ones over the result before, as a program that repeats it, until the C
library's allocator hands back the blocks it keeps): the processor time of the console's main thread for each, the
memory the first and the last take beyond the resident set before them, and the console's peak resident set over
them all (b, c and the target included: what must fit).

python3 mat_statements.py DEMO_DIR ROUNDS NAME=TINKRA [NAME=TINKRA ...] [--only WORD]

Every console is given the same rows; each measurement is a console of its own, the builds alternating (in
turned order from one round to the next) so that the machine's load falls on all of them. Pin the whole run to
one processor (taskset) to compare builds: the consoles inherit it. The figures are medians over the rounds, the
spread (lowest-highest) beside the times; BENCH_FIGURE=min takes the lowest instead (on a machine busy with other
work, the run least disturbed by it). The page faults (each first touch of a fresh page of memory) do not depend on
the load. `--only WORD` takes the rows whose statement or size holds WORD."""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stop_latency import SQUARE, Console  # noqa: E402

ROWS = [("mat a = b * c", 1000), ("mat a = b * c", 2000), ("mat a = b * c", 3000), ("mat a = inv(b)", 1000),
        ("mat a = inv(b)", 2000)]
TIMES = 5   # the statement typed this many times in each console


def thread_cpu_ns(pid):
    """Nanoseconds the main thread has run on a processor (the scheduler's own count, finer than ticks)."""
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        return int(f.read().split()[0])


def minor_faults(pid):
    """The process's minor page faults so far: each first touch of a fresh page is one."""
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[7])


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit("no %s in /proc/%d/status" % (field, pid))


def timed(console, statement):
    """The statement's processor seconds, its page faults, the resident kilobytes before it and their peak while it
    ran."""
    before = status_kb(console.pid, "VmRSS")
    with open("/proc/%d/clear_refs" % console.pid, "w") as f:
        f.write("5")   # the peak starts again from the resident set now
    faults = minor_faults(console.pid)
    start = thread_cpu_ns(console.pid)
    mark = len(console.seen)
    console.type(statement, 3600)
    used = (thread_cpu_ns(console.pid) - start) / 1e9
    faults = minor_faults(console.pid) - faults
    if b"Error" in console.seen[mark:]:
        raise SystemExit("%s: %s" % (statement, console.seen[mark:].decode(errors="replace")))
    return used, faults, before, status_kb(console.pid, "VmHWM")


def measure(program, demo, statement, size):
    """The processor seconds and the page faults of each time the statement is typed, the kilobytes the first and
    the last take beyond the resident set before them, and the peak resident kilobytes over all of them."""
    console = Console(program, demo, None)
    try:
        for line in (SQUARE % ((size,) * 6)).splitlines():
            console.type(line)
        runs = [timed(console, statement) for _ in range(TIMES)]
    finally:
        console.end()
    return ([used for used, _, _, _ in runs], runs[0][3] - runs[0][2], runs[-1][3] - runs[-1][2],
            max(peak for _, _, _, peak in runs), [faults for _, faults, _, _ in runs])


def size_name(row):
    return "%dx%d" % (row[1], row[1])


def main():
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        at = args.index("--only")
        only = args[at + 1]
        del args[at:at + 2]
    demo, rounds, programs = args[0], int(args[1]), [arg.split("=", 1) for arg in args[2:]]
    for name_path in programs:
        if len(name_path) != 2 or not os.access(name_path[1], os.X_OK):
            raise SystemExit("not NAME=PATH of a tinkra build: %s" % "=".join(name_path))
    lowest = os.environ.get("BENCH_FIGURE", "median") == "min"
    figure = min if lowest else statistics.median
    names = [name for name, _ in programs]
    rows = [row for row in ROWS if only is None or only in row[0] or only in size_name(row)]
    print("load average at start: %.2f %.2f %.2f; processors allowed: %s" %
          (os.getloadavg() + (sorted(os.sched_getaffinity(0)),)))
    print("the statement typed %d times in a row: processor time in ms, the %s of %d rounds [lowest-highest]; page "
          "faults in thousands, each time; the memory the first and the last take beyond the resident set before "
          "them and the peak resident set, in MB" % (TIMES, "lowest" if lowest else "median", rounds))
    print("%-15s %-9s %-8s" % ("statement", "size", "build") +
          "".join("%22s" % ("#%d ms" % (t + 1)) if t in (0, TIMES - 1) else "%7s" % ("#%d" % (t + 1))
                  for t in range(TIMES)) + "%17s" % "faults (k)" +
          "%7s %7s %8s" % ("#1 MB", "#%d MB" % TIMES, "peak MB") +
          "".join("%22s" % ("#1, #%d /%s" % (TIMES, n)) for n in names[1:]), flush=True)
    last = []
    for row in rows:
        runs = {name: [] for name in names}
        for r in range(rounds):
            order = programs if r % 2 == 0 else programs[::-1]
            for name, program in order:
                runs[name].append(measure(program, demo, *row))

        def ms_of(name, t):
            return figure(run[0][t] for run in runs[name]) * 1e3

        def mb_of(name, k):
            return statistics.median(run[k] for run in runs[name]) / 1024

        for name in names:
            cells = ""
            for t in range(TIMES):
                ms = [run[0][t] * 1e3 for run in runs[name]]
                cells += ("%22s" % ("%.0f [%.0f-%.0f]" % (figure(ms), min(ms), max(ms))) if t in (0, TIMES - 1)
                          else "%7.0f" % figure(ms))
            cells += "%17s" % "/".join("%.0f" % (statistics.median(run[4][t] for run in runs[name]) / 1000)
                                      for t in range(TIMES))
            cells += "%7.1f %7.1f %8.1f" % (mb_of(name, 1), mb_of(name, 2), mb_of(name, 3))
            if name == names[0]:
                cells += "".join("%22s" % ("%.3fx %.3fx" % (ms_of(name, 0) / ms_of(other, 0),
                                                              ms_of(name, TIMES - 1) / ms_of(other, TIMES - 1)))
                                 for other in names[1:])
            print("%-15s %-9s %-8s" % (row[0], size_name(row), name) + cells, flush=True)
        if row == ("mat a = b * c", 2000):
            last.append("%.0f ms mat a = b * c at 2000x2000, %.0f MB peak%s" % (
                ms_of(names[0], 0), mb_of(names[0], 3), "".join(
                    ", %.3fx %s" % (ms_of(names[0], 0) / ms_of(other, 0), other) for other in names[1:])))
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg())
    if last:
        print("mat: " + "; ".join(last))


if __name__ == "__main__":
    main()
