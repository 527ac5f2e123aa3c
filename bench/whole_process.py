"""Whole-process timing of two commands side by side, for the *.bench.sh scripts.

The two commands run in turn, A B A B ..., each after its own untimed set-up,
and every figure is a median: of the wall times, of the peak memories, and of
the ratio A/B taken round by round, so that a machine whose speed drifts
during the run (other work on it) moves both sides of a ratio alike.

Wall time is read around the child, start-up included.  Peak memory is the
largest resident set of the command, as GNU time (/usr/bin/time -f %M)
reports it: time is a small C program, so its child's high-water mark is the
command's own, not an inheritance of this Python process's.
"""
import os
import statistics
import subprocess
import tempfile
import time

TIME = "/usr/bin/time"


def run_once(command, stdout=None):
    """Runs the command (a list, or a string for sh -c) with its output to the file `stdout` (a path) or
    nowhere, and returns (seconds, peak KiB, exit status)."""
    with tempfile.NamedTemporaryFile(prefix="talver-time.", mode="r") as report:
        argv = [TIME, "-f", "%M", "-o", report.name]
        argv += ["sh", "-c", command] if isinstance(command, str) else list(command)
        with open(stdout or os.devnull, "wb") as out:
            start = time.monotonic()
            status = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out).returncode
            seconds = time.monotonic() - start
        lines = [line for line in report.read().splitlines() if line.strip()]
    peak = int(lines[-1]) if lines and lines[-1].strip().isdigit() else -1
    return seconds, peak, status


class Side:
    """One of the two commands: what it runs, the file its output goes to, what comes first."""

    # allow_failure: a peer that exits non-zero when it cannot tell some input (enca) still counts.
    def __init__(self, label, command, setup=None, stdout=None, allow_failure=False):
        self.label, self.command, self.setup, self.stdout = label, command, setup, stdout
        self.allow_failure = allow_failure
        self.seconds, self.peaks = [], []

    def run(self):
        if self.setup:
            subprocess.run(self.setup, shell=True, check=True)
        seconds, peak, status = run_once(self.command, self.stdout)
        if status != 0 and not (self.allow_failure and 0 < status < 126):
            raise SystemExit(f"{self.label}: exit status {status}")
        self.seconds.append(seconds)
        self.peaks.append(peak)
        return seconds


def alternate(a, b, rounds, warmup=1):
    """Runs A and B in turn, `warmup` uncounted rounds first; returns the ratios A/B, round by round."""
    ratios = []
    for number in range(warmup + rounds):
        ta, tb = a.run(), b.run()
        if number < warmup:
            a.seconds.pop(), a.peaks.pop(), b.seconds.pop(), b.peaks.pop()
        else:
            ratios.append(ta / tb)
    return ratios


def summary(side):
    s = side.seconds
    return (f"{side.label}: median {statistics.median(s):.3f} s (min {min(s):.3f}, max {max(s):.3f}), "
            f"peak {statistics.median(side.peaks) / 1024:.1f} MiB")


def load():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.2f}, {five:.2f}, {fifteen:.2f} on {os.cpu_count()} processors"
