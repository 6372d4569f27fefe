#!/usr/bin/env python3
"""Times commands in alternation against a durable replace of the same file.

Each round runs every command once, in turn, each after a fresh copy of the
input (copied and flushed to disk before the clock starts). Beside the
commands given, every round also runs the durable replace of the file,
    cp F r.tmp && sync r.tmp && mv r.tmp F && sync .
the least that any safe replacement of F costs. Peak memory is each run's
maximum resident set as /usr/bin/time reports it (the figure of
/usr/bin/time -v).

Usage: alternate.py --input SRC --file F [--runs N] [--warmup N]
                    NAME=COMMAND ...
COMMAND is run by the shell in the current directory, where F (and the
scratch file peak.kib) are made.
Prints, per command, the median time, its ratio to the durable replace's
median, and the median peak memory as a multiple of the input's size.

On a freshly started virtual machine, memory the guest has never used costs
far more the first time it is touched (the host backs it lazily: about 2 ms
per MB here, against 0.3 ms later), which shows as runs of a few hundred ms
among ones of tens. Touch most of the machine's memory once before
measuring, e.g. python3 -c "b = bytearray(16 << 30)" on a 24 GB machine.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run(command):
    """Wall time in seconds and peak RSS in KiB of one shell command."""
    # /usr/bin/time starts the command from a small process of its own, so
    # the figure is the command's, not that of this script forked.
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak.kib", "sh", "-c", command],
                            stdout=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%r failed with status %d" % (command, status))
    with open("peak.kib") as f:
        return elapsed, int(f.read().split()[-1])


def fresh(src, dest):
    shutil.copyfile(src, dest)
    fd = os.open(dest, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    os.sync()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--input", required=True)
    ap.add_argument("--file", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    a = ap.parse_args()
    f = a.file
    durable = "cp %s r.tmp && sync r.tmp && mv r.tmp %s && sync ." % (f, f)
    commands = [tuple(c.split("=", 1)) for c in a.commands]
    commands.append(("durable replace", durable))
    size = os.path.getsize(a.input)
    times = {name: [] for name, _ in commands}
    peaks = {name: [] for name, _ in commands}
    for round_ in range(a.warmup + a.runs):
        for name, command in commands:
            fresh(a.input, f)
            elapsed, kib = run(command)
            if round_ >= a.warmup:
                times[name].append(elapsed)
                peaks[name].append(kib)
    base = statistics.median(times["durable replace"])
    print("%s: %d bytes, %d alternating runs" % (os.path.basename(a.input), size, a.runs))
    for name, _ in commands:
        t = statistics.median(times[name])
        kib = statistics.median(peaks[name])
        print("  %-24s median %8.1f ms  %5.2f x durable replace   peak %8.1f MiB = %.2f x file"
              % (name, t * 1000, t / base, kib / 1024, kib * 1024 / size))


if __name__ == "__main__":
    main()
