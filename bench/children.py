"""What a program the console starts costs the console: `!true` typed on a pseudo-terminal as a session's first
child and as a later one (the fifth), and in a console holding three 3000 x 3000 arrays its first `!true` with a
rewrite of one of them (`mat b = (3)`) before and after it: the console's processor time for each (all its threads,
the scheduler's own count) and the time from the typed line to the prompt after it.

python3 children.py DEMO_DIR ROUNDS NAME=TINKRA [NAME=TINKRA ...]

Every console is given the same rows, without a simulated instrument; each round starts a console of its own for
each build, the builds alternating (in turned order from one round to the next) so that the machine's load falls on
all of them. Pin the whole run to one processor (taskset) to compare builds: the consoles inherit it. The figures
are medians over the rounds, the spread (lowest-highest) beside them."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stop_latency import SQUARE, Console  # noqa: E402

LATER = 5   # the child measured as a later one


def process_cpu_ns(pid):
    """Nanoseconds every thread of the process has run on a processor so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass   # a thread that ended as it was read
    return total


def timed(console, line):
    """The line's processor milliseconds (the whole console) and its milliseconds of real time to the prompt."""
    cpu = process_cpu_ns(console.pid)
    start = time.monotonic()
    mark = len(console.seen)
    console.type(line)
    wall = time.monotonic() - start
    if b"Error" in console.seen[mark:]:
        raise SystemExit("%s: %s" % (line, console.seen[mark:].decode(errors="replace")))
    return (process_cpu_ns(console.pid) - cpu) / 1e6, wall * 1e3


def small_session(program, demo):
    """The first child and the fifth of a console that holds nothing."""
    console = Console(program, demo, None)
    try:
        first = timed(console, "!true")
        for _ in range(LATER - 2):
            console.type("!true")
        later = timed(console, "!true")
    finally:
        console.end()
    return {"first !true": first, "later !true": later}


def large_session(program, demo):
    """A rewrite of an array, the first child and the rewrite again, in a console holding three 3000 x 3000 arrays
    (b and c written, a their sum)."""
    console = Console(program, demo, None)
    try:
        for line in (SQUARE % ((3000,) * 6)).splitlines() + ["mat a = b + c"]:
            console.type(line, 600)
        before = timed(console, "mat b = (3)")
        child = timed(console, "!true")
        after = timed(console, "mat b = (3)")
    finally:
        console.end()
    return {"mat b = (3), 3 arrays": before, "first !true, 3 arrays": child, "mat b = (3) after it": after}


ROWS = ["first !true", "later !true", "mat b = (3), 3 arrays", "first !true, 3 arrays", "mat b = (3) after it"]


def main():
    demo, rounds, programs = sys.argv[1], int(sys.argv[2]), [arg.split("=", 1) for arg in sys.argv[3:]]
    for name_path in programs:
        if len(name_path) != 2 or not os.access(name_path[1], os.X_OK):
            raise SystemExit("not NAME=PATH of a tinkra build: %s" % "=".join(name_path))
    names = [name for name, _ in programs]
    print("load average at start: %.2f %.2f %.2f; processors allowed: %s" %
          (os.getloadavg() + (sorted(os.sched_getaffinity(0)),)))
    runs = {name: {row: [] for row in ROWS} for name in names}
    for r in range(rounds):
        order = programs if r % 2 == 0 else programs[::-1]
        for name, program in order:
            for session in (small_session, large_session):
                for row, figures in session(program, demo).items():
                    runs[name][row].append(figures)
    print("the console's processor time and the real time to the prompt, in ms: the median of %d rounds "
          "[lowest-highest]" % rounds)
    print("%-24s %-8s %26s %26s" % ("line", "build", "processor ms", "real ms") +
          "".join("%14s" % ("cpu /%s" % n) for n in names[1:]))
    for row in ROWS:
        for name in names:
            cpu = [c for c, _ in runs[name][row]]
            wall = [w for _, w in runs[name][row]]
            cells = "%26s %26s" % ("%.3f [%.3f-%.3f]" % (statistics.median(cpu), min(cpu), max(cpu)),
                                   "%.2f [%.2f-%.2f]" % (statistics.median(wall), min(wall), max(wall)))
            if name == names[0]:
                cells += "".join("%13.3fx" % (statistics.median(cpu) /
                                              statistics.median(c for c, _ in runs[other][row]))
                                 for other in names[1:])
            print("%-24s %-8s " % (row, name) + cells, flush=True)
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
