#!/usr/bin/env python3
"""Runs the built tool under strace's system-call fault injection and checks
that no fault loses or corrupts a file.

For the version file and each target kind, every call on the write path is
made to fail in turn (ENOSPC, EIO, EINTR; once, and from the Nth call on), on
a small file and, for the kinds with large-file paths, on a large one. After
every run:
  - the target and version.yaml hold their whole old or whole new bytes,
    with their mode and extended attributes unchanged;
  - no temporary file is left beside them;
  - a run that left a file at its old bytes said so (an error message with
    the injected error's text, or a non-zero status), unless the fault hit
    the very writes that would have said it;
  - the status tells what happened: a run that reported a failure ended with
    status 1, one that ended with 0 left every file new, and a target that
    kept its old bytes kept version.yaml at its old bytes too (a failed stamp
    uses up no version number);
  - the tool ended by itself within the time limit, never by a signal.
A run ended by a stop signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM) that came
from outside the run (another program on a busy machine signalling a
process id that has since been reused, say) has its files checked as above
and is run again; the output says so in a NOTE line.

Usage: fault_injection.py --bin TOOL [--jobs N] [--quick] [--dir DIR]
Exits 0 when every run keeps the promise; prints the runs that broke it.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

VERSION = b"major: 1\nminor: 2\npatch: 3\n"

ERRORS = {
    "ENOSPC": "No space left on device",
    "EIO": "Input/output error",
    "EINTR": "Interrupted system call",
}

# The calls of the write path, and those whose failure must not abort a run.
CALLS = ["openat", "write", "pwrite64", "fsync", "sync_file_range", "rename", "close",
         "fchmod", "fchown", "ftruncate", "clone", "clone3", "mmap", "read", "flistxattr",
         "fsetxattr", "fgetxattr"]

# A failure of these steps, once injected, must always be reported: a run
# that goes on as if the data were safely on disk would hide a loss.
MUST_REPORT = {"fsync", "sync_file_range", "fchmod", "rename", "pwrite64", "ftruncate",
               "flistxattr", "fgetxattr", "fsetxattr"}

# Which call numbers fail: once at the Nth call, or from the Nth call on.
PATTERNS = ["1", "2", "1+", "3+"]
# Calls that a run makes many of fail at a few later points too.
BUSY_CALLS = {"openat": ["4", "5", "6"], "write": ["3", "5"], "close": ["4", "6"]}
LARGE_PATTERNS = ["2", "5", "2+", "5+"]

# How long one run may take: far beyond what a run takes under strace even
# on a loaded machine, so only a run that hangs reaches it.
TIMEOUT = 60

# The signals that neither the tool nor this script sends to a run. One of
# them that ends a run came from outside it; the run is then tried again, at
# most this many times.
STOP_SIGNALS = {signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM}
RERUNS = 2

# Where the directory refuses the temporary file (EACCES on its openat), the
# file is written over in place; these calls then fail in turn as well. The
# first calls of each kind belong to the rollback journal (ftruncate 1,
# pwrite64 1 and 2, fsync 1 and 2, for a target after the version file's two
# fsyncs): a journal that cannot be written is given
# up quietly and the write goes on without it, so those need not be reported.
OVERWRITE_CALLS = [("pwrite64", "1", False), ("pwrite64", "2", False), ("ftruncate", "1", False),
                   ("fsync", "1", False), ("fsync", "2", False),
                   ("pwrite64", "3", True), ("pwrite64", "4", True), ("pwrite64", "1+", True),
                   ("pwrite64", "3+", True), ("ftruncate", "2", True), ("fsync", "3+", True),
                   ("read", "3+", True)]


def big_json(children):
    """A package.json with several large containers side by side."""
    parts = ['{"name":"demo","dependencies":{']
    parts.append(",".join('"dep%05d":"^%d.0.0"' % (i, i % 9) for i in range(children)))
    parts.append('},"files":[')
    parts.append(",".join('"f%d.js"' % i for i in range(children)))
    parts.append('],\n"nested":{"a":[')
    parts.append(",\n".join('{"k":%d,"s":"x\\u00e9y"}' % i for i in range(children)))
    parts.append(']},"version":"1.0.0"}')
    return "".join(parts).encode()


def kinds(large):
    """(name, args, target file or None, initial content) for every kind."""
    small = [
        ("version", ["--inc"], None, None),
        ("npm", ["-i", "-e", "npm", "-f", "package.json"], "package.json",
         b'{"name":"demo","version":"1.0.0","scripts":{"t":"x"}}'),
        ("vs", ["-i", "-e", "vs", "-f", "app.csproj"], "app.csproj",
         b'<Project Sdk="Microsoft.NET.Sdk">\r\n  <PropertyGroup>\r\n'
         b'    <Version>1.0.0</Version>\r\n  </PropertyGroup>\r\n</Project>\r\n'),
        ("iss", ["-i", "-e", "iss", "-f", "setup.iss", "-o", "MyAppVersion"], "setup.iss",
         b'#define MyAppVersion "1.0.0"\r\n[Setup]\r\nAppVersion={#MyAppVersion}\r\n'),
        ("gores", ["-i", "-e", "gores", "-f", "winres.json", "-o",
                   "RT_VERSION/#1/0000/fixed/file_version"], "winres.json",
         b'{"RT_VERSION":{"#1":{"0000":{"fixed":{"file_version":"1.0.0.0"}}}}}'),
        ("txt", ["-i", "-e", "txt", "-f", "notes.txt", "-o", "1,Version %s"], "notes.txt",
         b"Notes\nVersion 1.0.0\nend\n"),
        ("ino", ["-i", "-e", "ino", "-f", "version.h", "-o", "#define V \"%s\"\\n"], "version.h",
         b'#define V "1.0.0"\n'),
        ("go", ["-i", "-e", "go", "-f", "version.json"], "version.json",
         b'{"Major":1,"Minor":0,"Patch":0,"Special":""}'),
    ]
    if not large:
        return small
    return [
        # Large enough for a large object out of order, many pieces of
        # output and the flush-ahead.
        ("npm-large", ["-i", "-e", "npm", "-f", "package.json"], "package.json",
         big_json(160000)),
        ("txt-large", ["-i", "-e", "txt", "-f", "notes.txt", "-o", "1,Version %s"], "notes.txt",
         b"Notes\nVersion 1.0.0\n" + b"x" * 100 + b"\n" * (17 << 20) + b"end\n"),
        # Project files and scripts stream into the replacement: large enough
        # for many writes and several write-back steps.
        ("vs-large", ["-i", "-e", "vs", "-f", "app.csproj"], "app.csproj",
         b"<Project>\n  <PropertyGroup><Version>1.0.0</Version></PropertyGroup>\n"
         + b'  <ItemGroup><None Include="a.txt" /></ItemGroup>\n' * (400 << 10) + b"</Project>\n"),
        ("iss-large", ["-i", "-e", "iss", "-f", "setup.iss", "-o", "MyAppVersion"], "setup.iss",
         b'#define MyAppVersion "1.0.0"\n' + b"[Files]\nSource: a\r\n" * (1 << 20)),
    ]


def lay_out(directory, kind):
    name, _, target, content = kind
    with open(os.path.join(directory, "version.yaml"), "wb") as f:
        f.write(VERSION)
    os.chmod(os.path.join(directory, "version.yaml"), 0o640)
    if target is not None:
        with open(os.path.join(directory, target), "wb") as f:
            f.write(content)
        os.chmod(os.path.join(directory, target), 0o640)
    # An extended attribute on each file, which a replacement must copy
    # (where the file system takes user attributes).
    for path in (target, "version.yaml"):
        if path is not None:
            try:
                os.setxattr(os.path.join(directory, path), "user.qbs-test", b"kept")
            except OSError:
                pass


def attributes(path):
    try:
        return sorted((n, os.getxattr(path, n)) for n in os.listxattr(path))
    except OSError:
        return []


def remove_directory(directory):
    """Removes a run's directory with the rollback journals its files left
    (a run whose rollback failed keeps one), so that a file of a later run
    that gets the same inode number never meets them."""
    private = "/var/tmp/quillbrookstamp-%d" % os.geteuid()
    for entry in os.listdir(directory):
        try:
            st = os.lstat(os.path.join(directory, entry))
            os.unlink(os.path.join(private, "journal-%d-%d" % (st.st_dev, st.st_ino)))
        except OSError:
            pass
    # A FUSE file system keeps a file that was removed or renamed over while
    # open under a .fuse_hidden name until it handles the last close, which
    # comes some time after the closing process has gone on or ended: such
    # names come and go while the directory is being removed.
    for attempt in range(100):
        try:
            shutil.rmtree(directory)
            return
        except OSError:
            left = os.listdir(directory) if os.path.isdir(directory) else []
            if attempt == 99 or any(not n.startswith(".fuse_hidden") for n in left):
                raise
            time.sleep(0.05)


def snapshot(directory):
    files = {}
    for entry in sorted(os.listdir(directory)):
        # A FUSE file system keeps a removed file that is still open under
        # such a name until its last close, which it handles on its own time.
        if entry.startswith(".fuse_hidden"):
            continue
        path = os.path.join(directory, entry)
        with open(path, "rb") as f:
            files[entry] = (f.read(), (stat.S_IMODE(os.stat(path).st_mode), attributes(path)))
    return files


def run_tool(tool, directory, args, strace_args=None, log=None):
    command = [tool] + args
    if strace_args is not None:
        # -q, not -qq: the log says how each process ended ("+++ exited with
        # N +++" or "+++ killed by SIG... +++").
        command = ["strace", "-f", "-q", "-o", log] + strace_args + command
    try:
        done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return "hung", b""
    return done.returncode, done.stdout + done.stderr


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


def killed_by(signo, trace):
    """Says what ended a run that strace ended with signal `signo`, from its
    log: (text, whether the signal came from outside the run). strace ends
    with the signal that killed the tool; where the log has no such death,
    strace itself was killed (it ignores the stop signals once the tool
    runs, but not while it starts it)."""
    name = signal_name(signo)
    death = re.search(r"^\d+ +\+\+\+ killed by (SIG\w+)", trace, re.M)
    if death is None:
        return "strace itself was killed by %s" % name, signo in STOP_SIGNALS
    name = death.group(1)
    # The delivery of the signal, with its sender where a process sent it:
    # "--- SIGHUP {si_signo=SIGHUP, si_code=SI_USER, si_pid=N, si_uid=0} ---".
    deliveries = re.findall(r"^\d+ +--- %s \{si_signo=\w+, si_code=(\w+)(?:, si_pid=(\d+))?"
                            % name, trace, re.M)
    code, sender = deliveries[-1] if deliveries else ("", "")
    run = set(re.findall(r"^(\d+) ", trace, re.M))
    stop = name in {s.name for s in STOP_SIGNALS}
    if stop and sender and sender not in run:
        return "killed by %s from process %s, outside the run" % (name, sender), True
    if stop and code == "SI_KERNEL":
        return "killed by %s from the kernel (a hang-up)" % name, True
    return "the tool was killed by %s%s" % (name, " (%s)" % code if code else ""), False


def expected_states(tool, kind, scratch):
    """The files before and after a clean run."""
    directory = tempfile.mkdtemp(dir=scratch)
    lay_out(directory, kind)
    before = snapshot(directory)
    status, output = run_tool(tool, directory, kind[1])
    after = snapshot(directory)
    remove_directory(directory)
    if status != 0 or before == after:
        raise SystemExit("clean run of %s failed: %d %r" % (kind[0], status, output[-400:]))
    return before, after


def temporary_open(tool, kind, scratch):
    """The number of the openat call that makes the last temporary file."""
    directory = tempfile.mkdtemp(dir=scratch)
    lay_out(directory, kind)
    log = directory + ".strace"
    run_tool(tool, directory, kind[1], ["-e", "trace=openat"], log)
    with open(log, errors="replace") as f:
        calls = [line for line in f if "openat(" in line]
    os.unlink(log)
    remove_directory(directory)
    found = [i + 1 for i, line in enumerate(calls) if ".qbs-" in line]
    return found[-1]


def check_run(tool, kind, call, error, pattern, before, after, scratch, refuse_temp=None,
              must_report=True):
    """Runs one case: (where, problems, None), or (where, problems, why) for
    a run ended from outside, whose problems then cover its files alone."""
    directory = tempfile.mkdtemp(dir=scratch)
    lay_out(directory, kind)
    log = directory + ".strace"
    inject = ["-e", "trace=%s" % call, "-e", "inject=%s:error=%s:when=%s" % (call, error, pattern)]
    if refuse_temp is not None:
        inject = ["-e", "trace=openat,%s" % call,
                  "-e", "inject=openat:error=EACCES:when=%d" % refuse_temp,
                  "-e", "inject=%s:error=%s:when=%s" % (call, error, pattern)]
    status, output = run_tool(tool, directory, kind[1], inject, log)
    files = snapshot(directory)
    with open(log, errors="replace") as f:
        trace = f.read()
    os.unlink(log)
    remove_directory(directory)

    where = "%s: %s=%s when=%s%s" % (kind[0], call, error, pattern,
                                     " (written in place)" if refuse_temp else "")
    problems = []
    if set(files) != set(before) and set(files) != set(after):
        problems.append("files left: %s" % sorted(set(files) - set(after)))
    for name, (content, mode) in files.items():
        old = before.get(name)
        new = after.get(name)
        if old is not None and mode != old[1]:
            problems.append("%s mode and attributes %r, were %r" % (name, mode, old[1]))
        if (old is None or content != old[0]) and (new is None or content != new[0]):
            problems.append("%s holds %d bytes, neither old nor new" % (name, len(content)))
    if status == "hung":
        return where, problems + ["timed out after %d s" % TIMEOUT], None
    if status < 0:
        why, outside = killed_by(-status, trace)
        if outside:
            return where, problems, why
    kept_old = any(name in before and files.get(name, (None,))[0] == before[name][0]
                   and before[name][0] != after[name][0] for name in after)
    console_hit = re.search(r"write\([12],.*\(INJECTED\)", trace) is not None
    # The error's own text, or the version file's read failure, which the
    # tool reports without it.
    reported = (status != 0 or ERRORS[error].encode() in output
                or b"error reading version file" in output)
    injected = re.search(r"^\d+ +%s\(.*\(INJECTED\)" % call, trace, re.M) is not None
    if (call in MUST_REPORT and must_report and error != "EINTR" and injected and not reported
            and not console_hit):
        problems.append("%s failed and nothing was reported (status %d): %r" %
                        (call, status, output[-300:]))
    elif kept_old and not reported and not console_hit:
        problems.append("old content kept but nothing reported (status %d): %r" %
                        (status, output[-300:]))
    said_failure = (ERRORS[error].encode() in output
                    or b"error reading version file" in output)
    if said_failure and status != 1:
        problems.append("a failure was reported but the status is %d: %r" %
                        (status, output[-300:]))
    if status == 0 and any(files.get(name, (None,))[0] != after[name][0] for name in after):
        problems.append("status 0 but not every file is new: %r" % output[-300:])
    target = kind[2]
    if (target is not None and files.get(target, (None,))[0] == before[target][0]
            and files.get("version.yaml", (None,))[0] != before["version.yaml"][0]):
        problems.append("the target kept its old bytes but version.yaml was saved")
    if status < 0:
        problems.append(why)
    elif status in (134, 135, 139):
        problems.append("ended with status %d, as a shell reports a crash" % status)
    return where, problems, None


def check_case(tool, *job):
    """Runs a case, again where a signal from outside ended the run: (where,
    problems, what ended the runs that were tried again)."""
    disturbed = []
    while True:
        where, problems, outside = check_run(tool, *job)
        if outside is None:
            return where, problems, disturbed
        disturbed.append(outside)
        if problems:
            return where, problems + [outside], disturbed
        if len(disturbed) > RERUNS:
            return where, ["ended from outside in all %d tries: %s" %
                           (len(disturbed), "; ".join(disturbed))], disturbed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--quick", action="store_true", help="small files only")
    parser.add_argument("--dir", help="where to work (a mounted file system under test)")
    options = parser.parse_args()
    tool = os.path.abspath(options.bin)
    if shutil.which("strace") is None:
        print("fault injection: strace not found, skipped")
        return 0 if os.environ.get("CI") != "true" else 1
    # Absolute: strace writes its log relative to the run's directory.
    base = os.path.abspath(options.dir) if options.dir else None
    scratch = tempfile.mkdtemp(prefix="qbs-faults-", dir=base)
    try:
        jobs = []
        for large in ([False] if options.quick else [False, True]):
            for kind in kinds(large):
                before, after = expected_states(tool, kind, scratch)
                for call in CALLS:
                    for error in ERRORS:
                        patterns = LARGE_PATTERNS if large else PATTERNS + BUSY_CALLS.get(call, [])
                        for pattern in patterns:
                            jobs.append((kind, call, error, pattern, before, after, scratch))
                if not large:
                    refuse = temporary_open(tool, kind, scratch)
                    for call, pattern, must_report in OVERWRITE_CALLS:
                        for error in ("EIO", "ENOSPC"):
                            jobs.append((kind, call, error, pattern, before, after, scratch,
                                         refuse, must_report))
        failures = 0
        reruns = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            futures = [pool.submit(check_case, tool, *job) for job in jobs]
            for future in futures:
                where, problems, disturbed = future.result()
                if problems:
                    failures += 1
                    print("FAIL %s: %s" % (where, "; ".join(problems)))
                elif disturbed:
                    reruns += 1
                    print("NOTE %s: %s; passed when run again" % (where, "; ".join(disturbed)))
        print("fault injection: %d passed, %d failed%s" %
              (len(jobs) - failures, failures,
               " (%d run again after a signal from outside)" % reruns if reruns else ""))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
