"""The console as a process for the benchmark scripts: lines typed, and the time until it answers."""
import os
import subprocess
import time


class Console:
    def __init__(self, program, env, cwd):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, cwd=cwd,
                                        bufsize=0)

    def typed(self, text, answer):
        """Seconds from typing the text until the console has printed the answer; a console that ends or
        reports an error ends the benchmark."""
        start = time.perf_counter()
        self.process.stdin.write(text.encode())
        seen = b""
        while answer.encode() not in seen:
            more = os.read(self.process.stdout.fileno(), 65536)
            if not more:
                raise SystemExit("the console ended: " + seen.decode(errors="replace"))
            seen += more
        elapsed = time.perf_counter() - start
        if b"Error" in seen:
            raise SystemExit("the console reported: " + seen.decode(errors="replace"))
        return elapsed

    def end(self):
        self.process.stdin.close()
        self.process.wait()
