#!/usr/bin/env python3
"""Runs the built tool on a large package.json under address-space limits and
checks that running out of memory never kills it.

For the npm and gores writers, an 18 MB manifest (its document and a large
object's sorting take more memory than the file itself) is stamped under
`prlimit --as` at 40, 60, 80 and 120 MiB, at every MiB around the least
limit under which the run succeeds, and a few between. After every run:
  - the tool ended by itself, with status 0 or 1, never by a signal;
  - status 0: the file holds exactly the bytes of a run without a limit;
  - status 1: standard error holds the logger line
    `fatal error: std::bad_alloc` (or the read error `Cannot allocate
    memory` was reported), and the file holds its old bytes;
  - the file keeps its mode, version.yaml is untouched, and no temporary
    file is left in the directory.
Under no limit at all, and under 1 GiB, the run must succeed. (Above the
least limit a run may still run out: where the system places memory varies
from run to run.)

Usage: memory_limits.py --bin TOOL
Exits 0 when every run keeps the promise; prints the runs that broke it.
"""

import argparse
import json
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile

MIB = 1 << 20
VERSION = b"major: 4\nminor: 5\npatch: 6\n"
FIXED_LIMITS = [40, 60, 80, 120]
FATAL = re.compile(rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d fatal error: std::bad_alloc\r?\n\Z", re.M)
READ_ENOMEM = b"failed opening file: read package.json: Cannot allocate memory"

KINDS = {
    "npm": ["-e", "npm", "-f", "package.json"],
    "gores": ["-e", "gores", "-f", "package.json", "-o", "version,engines/node"],
}


def manifest(size):
    """An npm manifest of about `size` bytes, written as npm writes it (two
    spaces of indent, raw UTF-8), grown by a lock-file-like "packages" map
    with nested maps, arrays, numbers, non-ASCII text and escapes."""
    rng = random.Random(20)
    words = ("alpha beta gamma delta parser builder cache token layout render "
             "bundle loader plugin schema vector codec socket").split()
    texts = ["caf\u00e9", "\u6771\u4eac", "rocket \U0001F680", 'say "hi"', "a\\b",
             "line1\nline2", "tab\there", "ctrl \u0001"]
    doc = {
        "name": "@quill/example-app",
        "version": "1.2.3",
        "description": "Example app \u2014 caf\u00e9",
        "engines": {"node": ">=18"},
        "scripts": {"build": "tsc -p .", "test": "jest"},
        "packages": {},
    }
    # One entry is about 500 bytes as written.
    for i in range(size // 500):
        name = "%s-%s-%d" % (rng.choice(words), rng.choice(words), i)
        doc["packages"]["node_modules/" + name] = {
            "version": "%d.%d.%d" % (rng.randint(0, 20), rng.randint(0, 40), rng.randint(0, 99)),
            "resolved": "https://registry.example.invalid/%s.tgz" % name,
            "integrity": "sha512-%032x" % rng.getrandbits(128),
            "dev": rng.random() < 0.3,
            "size": rng.randint(-1000, 10 ** 9) / 7 if rng.random() < 0.2 else rng.randint(0, 10 ** 9),
            "note": rng.choice(texts),
            "dependencies": {rng.choice(words): "^%d.0.0" % j for j in range(3)},
            "keywords": [rng.choice(words) for _ in range(3)],
            "optional": None,
        }
    return (json.dumps(doc, indent=2, ensure_ascii=False) + "\n").encode()


def lay_out(directory, content):
    for name in os.listdir(directory):
        os.unlink(os.path.join(directory, name))
    with open(os.path.join(directory, "version.yaml"), "wb") as f:
        f.write(VERSION)
    with open(os.path.join(directory, "package.json"), "wb") as f:
        f.write(content)
    os.chmod(os.path.join(directory, "package.json"), 0o640)


def run_tool(tool, directory, args, limit_mib):
    command = [tool] + args
    if limit_mib is not None:
        command = ["prlimit", "--as=%d" % (limit_mib * MIB), "--"] + command
    done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check_run(tool, directory, args, limit_mib, old, stamped):
    """Runs once under the limit; returns (status, problems)."""
    lay_out(directory, old)
    status, out, err = run_tool(tool, directory, args, limit_mib)
    problems = []
    names = sorted(os.listdir(directory))
    if names != ["package.json", "version.yaml"]:
        problems.append("files left: %s" % names)
    with open(os.path.join(directory, "version.yaml"), "rb") as f:
        if f.read() != VERSION:
            problems.append("version.yaml changed")
    path = os.path.join(directory, "package.json")
    with open(path, "rb") as f:
        now = f.read()
    if stat.S_IMODE(os.stat(path).st_mode) != 0o640:
        problems.append("mode changed")
    if status < 0:
        problems.append("killed by signal %d" % -status)
    elif status == 0:
        if now != stamped:
            problems.append("status 0 but the file is not the stamped one")
        if err:
            problems.append("status 0 with standard error %r" % err[-200:])
    elif status == 1:
        if not FATAL.search(err) and READ_ENOMEM not in out:
            problems.append("status 1 without the fatal line or a read error: %r %r"
                            % (out[-200:], err[-200:]))
        if now != old:
            problems.append("status 1 but the file is not whole and old (%d bytes)" % len(now))
    else:
        problems.append("status %d: %r" % (status, err[-300:]))
    return status, problems


def least_limit(tool, directory, args, old, stamped):
    """The least limit in MiB under which a run succeeds, found by bisection
    (runs near it may go either way: where memory is placed varies)."""
    low, high = 1, 1024  # fails at low, succeeds at high
    status, problems = check_run(tool, directory, args, high, old, stamped)
    if status != 0:
        return None, problems or ["no success under %d MiB" % high]
    while high - low > 1:
        middle = (low + high) // 2
        status, problems = check_run(tool, directory, args, middle, old, stamped)
        if problems:
            return None, problems
        if status == 0:
            high = middle
        else:
            low = middle
    return high, []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--size", type=int, default=18000000)
    options = parser.parse_args()
    tool = os.path.abspath(options.bin)
    if shutil.which("prlimit") is None:
        print("memory limits: prlimit not found, skipped")
        return 0 if os.environ.get("CI") != "true" else 1
    old = manifest(options.size)
    scratch = tempfile.mkdtemp(prefix="qbs-memory-")
    failures = 0
    runs = 0
    try:
        for kind, args in KINDS.items():
            lay_out(scratch, old)
            status, out, err = run_tool(tool, scratch, args, None)
            with open(os.path.join(scratch, "package.json"), "rb") as f:
                stamped = f.read()
            if status != 0 or b'"version":"4.5.6"' not in stamped:
                print("FAIL %s: the run without a limit did not stamp the file: %d %r %r"
                      % (kind, status, out[-200:], err[-200:]))
                failures += 1
                continue
            for limit in FIXED_LIMITS:
                runs += 1
                status, problems = check_run(tool, scratch, args, limit, old, stamped)
                if problems:
                    failures += 1
                    print("FAIL %s at %d MiB: %s" % (kind, limit, "; ".join(problems)))
            need, problems = least_limit(tool, scratch, args, old, stamped)
            if need is None:
                print("FAIL %s while looking for the least limit: %s" % (kind, "; ".join(problems)))
                failures += 1
                continue
            # Every MiB around the least limit, where the memory runs out late
            # (while the new file is written), and every 4 MiB below it; from
            # 32 MiB on, the input itself (18 MB) can be read.
            limits = set(range(max(need - 8, 1), need + 9)) | set(range(32, need, 4))
            limits -= set(FIXED_LIMITS)
            print("%s (%d bytes): succeeds from about %d MiB; %d more limits tried"
                  % (kind, len(old), need, len(limits)))
            for limit in sorted(limits):
                runs += 1
                status, problems = check_run(tool, scratch, args, limit, old, stamped)
                if problems:
                    failures += 1
                    print("FAIL %s at %d MiB: %s" % (kind, limit, "; ".join(problems)))
        print("memory limits: %d runs, %d failed" % (runs, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
