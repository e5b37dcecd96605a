"""How long the console's long statements run and how soon Ctrl-C stops them: each statement typed on a
pseudo-terminal, its main thread's processor time measured, then typed again and interrupted once it has
run a while, the time from the Ctrl-C to the stop's message measured.

python3 stop_latency.py DEMO_DIR NAME=TINKRA [NAME=TINKRA ...] [--only WORD]

DEMO_DIR holds a copy of the demo folder at time scale 1 with large.toml, its instrument with a 4096 x 4096
camera. Every console is given the same rows; the programs alternate row by row so that the machine's load
falls on all of them."""
import os
import pty
import select
import signal
import sys
import time

# name, size, scenario (None: no instrument), setup typed once, typed before each measure, the statement.
SQUARE = "dim a(%d,%d), b(%d,%d), c(%d,%d)\nmat b = (1)\nmat c = idn\nmat b = b + c\n"
ROAD = ("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n"
        "fg_grab_live(0)\n")
# A program file of 200,000 numbered lines, written by a program and closed by `scratch`.
BIG_PROGRAM = ("10 assign @f to \"stops_big.bas\" \"w\"\n20 for i = 1 to 200000\n"
               "30 output @f; i * 10; \" x = \"; i\n40 next i\nrun\nscratch\n")
ROWS = [
    ("mat a = b * c", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = b * c"),
    ("mat a = inv(b)", "2000 x 2000", None, SQUARE % ((2000,) * 6), "", "mat a = inv(b)"),
    ("det(b)", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "x = det(b)"),
    ("mat output @f", "3000 x 3000 to a file", None,
     SQUARE % ((3000,) * 6) + "assign @f to \"stops_m.txt\" \"w\"\n", "", "mat output @f; b"),
    ("mat print (printer)", "1000 x 1000 to a file", None,
     SQUARE % ((1000,) * 6) + "printer is \"stops_p.txt\"\n", "", "mat print b"),
    ("mat enter @f", "1000 x 1000 from a file", None,
     SQUARE % ((1000,) * 6) + "assign @f to \"stops_m1.txt\" \"w\"\nmat output @f; b\n",
     "assign @f to \"stops_m1.txt\" \"r\"\n", "mat enter @f; a"),
    ("mat a = rnd", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = rnd"),
    ("mat a = sqr(b)", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = sqr(b)"),
    ("mat a = trn(b)", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = trn(b)"),
    ("mat a = b + c", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = b + c"),
    ("mat a = (x)", "3000 x 3000", None, SQUARE % ((3000,) * 6), "", "mat a = (3)"),
    ("dim", "10,000 x 1,000", None, "", "", "dim q(10000, 1000)"),
    ("load", "200,000 lines", None, BIG_PROGRAM, "", "load \"stops_big.bas\""),
    ("list", "200,000 lines", None, BIG_PROGRAM + "load \"stops_big.bas\"\n", "", "list"),
    ("convert", "4096 x 4096, 5 frames", "large.toml", ROAD, "", "convert"),
    ("connect", "4096 x 4096", "large.toml", ROAD, "convert\n", "connect"),
    ("fit", "4096 x 4096", "large.toml", ROAD + "convert\nconnect\n", "", "fit"),
    ("remove", "4096 x 4096", "large.toml", ROAD + "convert\nconnect\nfit\n", "", "remove"),
    ("ptov", "4096 x 4096", "large.toml", ROAD + "convert\nconnect\n", "", "ptov"),
    ("calvert", "4096 x 4096", "large.toml", ROAD, "", "calvert"),
    ("magvert", "4096 x 4096", "large.toml", ROAD, "", "magvert 0"),
    ("write grab", "4096 x 4096, 5 frames", "large.toml", ROAD, "", "write grab \"stops.fb\""),
    ("write data", "4096 x 4096", "large.toml", ROAD + "convert\n", "", "write data \"stops.dat\""),
    ("rr_gen_pmi_ramp", "7 buckets", "scenario.toml", "reset 1 \"dunlin.cal\"\nreset inst 1\nfg_grab_live(0)\n", "",
     "rr_gen_pmi_ramp(7, 20, 10)"),
]
STOPS = (b"Processing aborted.", b"ERR_WEXHAVEN_ABORTED")
PROMPT = b"Tinkra> "
TICK = os.sysconf("SC_CLK_TCK")


class Console:
    def __init__(self, program, demo, scenario):
        env = dict(os.environ, WX_CONFIG_DIR=demo, WX_RAMPS_DIR=os.path.join(demo, "ramps"), TMPDIR=demo,
                   LD_LIBRARY_PATH=os.path.dirname(program))
        env["WX_SIM"] = os.path.join(demo, scenario) if scenario else ""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(demo)
            os.execve(program, [program], env)
        self.seen = b""
        self.wait_for(PROMPT, 600)

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                more = os.read(self.fd, 65536)
            except OSError:
                more = b""
            if not more:
                raise SystemExit("the console ended:\n" + self.seen[-2000:].decode(errors="replace"))
            self.seen += more

    def wait_for(self, text, limit, start=None):
        start = len(self.seen) if start is None else start
        deadline = time.monotonic() + limit
        while text not in self.seen[start:]:
            if time.monotonic() > deadline:
                raise SystemExit("no %r within %d s:\n%s" % (text, limit, self.seen[-2000:].decode(errors="replace")))
            self.read(0.05)
        return self.seen.index(text, start)

    def type(self, line, limit=600):
        """Types a line and waits for the prompt after it."""
        start = len(self.seen)
        os.write(self.fd, line.encode() + b"\n")
        self.wait_for(PROMPT, limit, start)

    def cpu(self):
        """Processor seconds the main thread has used."""
        with open("/proc/%d/task/%d/stat" % (self.pid, self.pid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def end(self):
        try:
            os.write(self.fd, b"quit\n")
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


def measure(program, demo, row):
    """The statement's processor time and, when it runs long enough to be caught, the Ctrl-C's latency."""
    _, _, scenario, setup, before, statement = row
    console = Console(program, demo, scenario)
    try:
        for line in setup.splitlines():
            console.type(line)
        for line in before.splitlines():
            console.type(line)
        used = console.cpu()
        console.type(statement)
        used = console.cpu() - used
        if b"Error" in console.seen[-400:]:
            raise SystemExit("%s: %s" % (statement, console.seen[-400:].decode(errors="replace")))
        if used < 0.3:
            return used, None
        for line in before.splitlines():
            console.type(line)
        start = console.cpu()
        mark = len(console.seen)
        os.write(console.fd, statement.encode() + b"\n")
        while console.cpu() - start < min(0.2, used / 4):
            if PROMPT in console.seen[mark:]:
                return used, None   # over before it could be interrupted
            console.read(0.005)
        sent = time.monotonic()
        os.kill(console.pid, signal.SIGINT)
        # Until the prompt: a statement that does not hear the Ctrl-C runs to its end, and the break is
        # then dropped at the prompt (nothing says it stopped).
        console.wait_for(PROMPT, 3600, mark)
        latency = time.monotonic() - sent
        stopped = any(stop in console.seen[mark:] for stop in STOPS)
        return used, ("%.3f" % latency) + ("" if stopped else " (ran on)")
    finally:
        console.end()


def main():
    demo, args = sys.argv[1], sys.argv[2:]
    only = None
    if "--only" in args:
        at = args.index("--only")
        only = args[at + 1]
        del args[at:at + 2]
    programs = [arg.split("=", 1) for arg in args]
    for name_path in programs:
        if len(name_path) != 2 or not os.access(name_path[1], os.X_OK):
            raise SystemExit("not NAME=PATH of a tinkra build: %s" % "=".join(name_path))
    print("load average at start: %.2f %.2f %.2f" % os.getloadavg())
    header = "%-22s %-26s" % ("statement", "size") + "".join(" %26s" % (name + " cpu s / latency s") for name, _ in programs)
    print(header)
    longest = 0.0
    for row in ROWS:
        if only and only not in row[0]:
            continue
        cells = []
        for k, (_, program) in enumerate(programs):
            used, latency = measure(program, demo, row)
            cells.append("%7.2f / %-16s" % (used, latency if latency is not None else "-"))
            if k == 0 and latency is not None:
                longest = max(longest, float(latency.split()[0]))
        print("%-22s %-26s" % (row[0], row[1]) + "".join(" %26s" % c for c in cells), flush=True)
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg())
    print("stops: %.3f s the longest Ctrl-C latency (goal 1 s)" % longest)


if __name__ == "__main__":
    main()
