#!/usr/bin/env python3
"""Kills the built tool during in-place writes of a large file and checks
that nothing is torn.

As another user, in a directory owned by root (so that the version file and
package.json are written in place), runs `-i -e npm -f package.json` and
sends SIGKILL or SIGTERM after a random delay within the run's length; 100
of each. package.json is laid out wider than the tool writes it, so a file
torn between new and old bytes does not parse. After a SIGTERM both files hold their whole old or whole new bytes
at once (the signal waits until the write is done). After every kill a
follow-up run `-e npm -f package.json` must find a consistent state: the
version file old or new, package.json whole and stamped with it; after a
SIGTERM that run never needs the journal (no "restored" line).

Needs root (setpriv). Usage: kill_test.py --bin TOOL [--trials N] [--dir D]
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

USER = 4321


def as_user(tool, args):
    return ["setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups", "--",
            tool] + args


def read(path):
    with open(path, "rb") as f:
        return f.read()


def patch_of(data):
    m = re.search(rb"patch: (\d+)", data)
    return int(m.group(1)) if m else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--trials", type=int, default=100, help="of each signal")
    parser.add_argument("--dir", help="where to work (a mounted file system under test)")
    parser.add_argument("--megabytes", type=int, default=8)
    options = parser.parse_args()
    tool = os.path.abspath(options.bin)
    if os.geteuid() != 0:
        print("kill test: skipped, needs root (runs as another user)")
        return 0
    d = tempfile.mkdtemp(prefix="qbs-kill-", dir=options.dir)
    os.chmod(d, 0o755)
    try:
        return trials(tool, d, options)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def trials(tool, d, options):
    pkg = os.path.join(d, "package.json")
    ver = os.path.join(d, "version.yaml")
    rest = {"name": "big", "data": ["%08d-%s" % (i, "x" * 40) for i in
                                    range(options.megabytes * 1024 * 1024 // 52)]}
    with open(pkg, "w") as f:
        json.dump(dict(rest, version="0.0.0"), f, indent=2)
    with open(ver, "w") as f:
        f.write("major: 1\nminor: 2\npatch: 3\n")
    for path in (pkg, ver):
        os.chown(path, USER, USER)
    command = as_user(tool, ["-i", "-e", "npm", "-f", "package.json"])
    follow = as_user(tool, ["-e", "npm", "-f", "package.json"])
    start = time.monotonic()
    subprocess.run(command, cwd=d, capture_output=True, check=True)
    length = time.monotonic() - start
    problems = []
    random.seed(19)
    plan = [signal.SIGKILL] * options.trials + [signal.SIGTERM] * options.trials
    random.shuffle(plan)
    restored = {signal.SIGKILL: 0, signal.SIGTERM: 0}
    for n, sig in enumerate(plan):
        # Laid out wider than the tool writes it, so that new bytes over a
        # part of the old ones never read as a whole file.
        with open(pkg, "w") as f:
            json.dump(dict(rest, version="1.2.%d" % patch_of(read(ver))), f, indent=4)
        old_ver, old_pkg = read(ver), read(pkg)
        p = subprocess.Popen(command, cwd=d, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, length * 1.1))
        p.send_signal(sig)
        p.wait()
        name = "trial %d (%s)" % (n, signal.Signals(sig).name)
        now_ver, now_pkg = read(ver), read(pkg)
        if sig == signal.SIGTERM:
            if patch_of(now_ver) not in (patch_of(old_ver), patch_of(old_ver) + 1):
                problems.append("%s: version.yaml torn" % name)
            if now_pkg != old_pkg:
                try:
                    if json.loads(now_pkg)["data"] != rest["data"]:
                        problems.append("%s: package.json neither old nor new" % name)
                except ValueError:
                    problems.append("%s: package.json torn (%d bytes)" % (name, len(now_pkg)))
        r = subprocess.run(follow, cwd=d, capture_output=True)
        if b"restored" in r.stderr:
            restored[sig] += 1
            for line in r.stderr.decode(errors="replace").splitlines():
                if not re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d restored "
                                    r"(package\.json|version\.yaml) from an interrupted write",
                                    line):
                    problems.append("%s: the follow-up run said %r" % (name, line))
            if sig == signal.SIGTERM:
                problems.append("%s: the journal was needed: %r" % (name, r.stderr[-200:]))
        ver_now = read(ver)
        patch = patch_of(ver_now)
        if patch not in (patch_of(old_ver), patch_of(old_ver) + 1):
            problems.append("%s: version.yaml holds %r" % (name, ver_now[:80]))
            break
        try:
            doc = json.loads(read(pkg))
            if doc["data"] != rest["data"] or doc["version"] != "1.2.%d" % patch:
                problems.append("%s: package.json not whole or not stamped" % name)
        except ValueError:
            problems.append("%s: package.json torn after the follow-up run" % name)
            break
    for p in problems:
        print("FAIL " + p)
    print("kill test: %d trials, %d problems (run %.0f ms; journal used after %d SIGKILLs)" %
          (len(plan), len(problems), length * 1000, restored[signal.SIGKILL]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
