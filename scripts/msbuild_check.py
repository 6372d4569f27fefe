#!/usr/bin/env python3
"""Checks that MSBuild still loads the project files the tool stamps.

For every case in tests/msbuild/cases.txt, in two forms (as the fixture
stands, and with its UTF-8 byte-order mark and XML declaration taken away or
put in front), in a fresh copy of tests/msbuild/:
  1. MSBuild evaluates the project: it must load, and its Version is noted;
  2. the tool stamps the file with version 7.8.9-rc.1 (--env vs): exit status
     0, nothing on standard error, the mark kept when there was one;
  3. MSBuild evaluates the project again: it must load, and its Version must
     be 7.8.9 ("stamped") or the value noted in step 1 ("kept").
MSBuild is asked with `dotnet msbuild FILE -getProperty:Version`, which only
evaluates: no restore, no build, no network.

Usage: msbuild_check.py --bin TOOL [--fixtures DIR]

Each MSBuild run costs about half a second (old-style projects) to one and a
half (SDK-style ones, which import the SDK's targets); the runs go one after
another, since two at a time were slower than that on a two-core machine.

Without a working `dotnet msbuild` the check is skipped with a line saying so
(status 0), except under CI=true, where that is a failure. dotnet writes its
first-run state under a temporary DOTNET_CLI_HOME, so HOME may be unset or
read-only. Exit status 1 when any case fails; MSBuild's messages are shown.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

BOM = b"\xef\xbb\xbf"
DECLARATION = b'<?xml version="1.0" encoding="utf-8"?>\r\n'
VERSION_YAML = "major: 7\nminor: 8\npatch: 9\nprerelease: rc.1\n"
STAMPED = "7.8.9"


def read_cases(fixtures):
    cases = []
    with open(os.path.join(fixtures, "cases.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            stamped, evaluated, expect = line.split()
            if expect not in ("stamped", "kept"):
                raise SystemExit(f"cases.txt: unknown expectation {expect!r}")
            cases.append((stamped, stamped if evaluated == "-" else evaluated, expect))
    return cases


def flipped(data):
    """The other form: without mark and declaration, or with both."""
    if data.startswith(BOM):
        rest = data[len(BOM):]
        if rest.startswith(b"<?xml"):
            rest = rest[rest.index(b"?>") + 2:].lstrip(b"\r\n")
        return rest
    if data.startswith(b"<?xml"):
        return BOM + data
    return BOM + DECLARATION + data


def form_of(data):
    mark = "mark" if data.startswith(BOM) else "no mark"
    declaration = "declaration" if data[len(BOM) if data.startswith(BOM) else 0:].startswith(
        b"<?xml") else "no declaration"
    return f"{mark}, {declaration}"


class MSBuild:
    def __init__(self, home):
        self.env = dict(os.environ)
        self.env.update({
            "DOTNET_CLI_TELEMETRY_OPTOUT": "1",
            "DOTNET_NOLOGO": "1",
            "DOTNET_SKIP_FIRST_TIME_EXPERIENCE": "1",
            "DOTNET_ADD_GLOBAL_TOOLS_TO_PATH": "0",
            "DOTNET_GENERATE_ASPNET_CERTIFICATE": "0",
            "DOTNET_CLI_UI_LANGUAGE": "en",
            "DOTNET_CLI_HOME": home,  # first-run files go here, not to HOME
            "NUGET_PACKAGES": os.path.join(home, "nuget"),
            "MSBUILDDISABLENODEREUSE": "1",
        })

    def run(self, args):
        return subprocess.run(["dotnet", "msbuild", *args], env=self.env, capture_output=True,
                              text=True, timeout=300)

    def version(self):
        """MSBuild's version, or None when dotnet has no MSBuild."""
        if shutil.which("dotnet") is None:
            return None
        try:
            r = self.run(["-version", "-nologo"])
        except (OSError, subprocess.SubprocessError):
            return None
        return r.stdout.strip().splitlines()[-1] if r.returncode == 0 and r.stdout.strip() else None

    def evaluate(self, project, directory):
        """(True, Version) when the project loads, else (False, MSBuild's
        messages, with paths relative to `directory`)."""
        # -nodeReuse:false: no build node outlives the check; -noAutoResponse:
        # no response file from around the fixtures changes the evaluation.
        r = self.run([project, "-getProperty:Version", "-nodeReuse:false", "-noAutoResponse"])
        if r.returncode != 0:
            lines = [l.strip() for l in (r.stdout + r.stderr).splitlines() if l.strip()]
            errors = [l for l in lines if "error" in l] or lines
            return False, "\n".join(errors).replace(directory + os.sep, "")
        return True, r.stdout.strip()


def check(tool, fixtures, msbuild, work, case, flip):
    stamped, evaluated, expect = case
    directory = tempfile.mkdtemp(dir=work)
    shutil.copytree(fixtures, directory, dirs_exist_ok=True)
    target = os.path.join(directory, stamped)
    with open(target, "rb") as f:
        data = f.read()
    if flip:
        data = flipped(data)
        with open(target, "wb") as f:
            f.write(data)
    name = f"{stamped} ({form_of(data)})"
    project = os.path.join(directory, evaluated)

    ok, before = msbuild.evaluate(project, directory)
    if not ok:
        return False, f"{name}: MSBuild does not load the fixture before stamping:\n{before}"

    with open(os.path.join(directory, "version.yaml"), "w", encoding="utf-8") as f:
        f.write(VERSION_YAML)
    r = subprocess.run([tool, "--env", "vs", "--file", stamped], cwd=directory,
                       capture_output=True, timeout=60)
    if r.returncode != 0 or r.stderr:
        return False, (f"{name}: the tool failed (status {r.returncode}): "
                       f"{r.stderr.decode(errors='replace').strip()}")
    with open(target, "rb") as f:
        after_bytes = f.read()
    if after_bytes.startswith(BOM) != data.startswith(BOM):
        return False, f"{name}: the byte-order mark was not kept as it was"

    ok, after = msbuild.evaluate(project, directory)
    if not ok:
        return False, f"{name}: MSBuild does not load the stamped file:\n{after}"
    want = STAMPED if expect == "stamped" else before
    if after != want:
        return False, f"{name}: Version evaluates to {after!r} after stamping, want {want!r}"
    return True, f"{name}: loads; Version {before} -> {after}"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="the built tool")
    parser.add_argument("--fixtures", default=os.path.join(root, "tests", "msbuild"))
    args = parser.parse_args()
    tool = os.path.abspath(args.bin)
    fixtures = os.path.abspath(args.fixtures)

    with tempfile.TemporaryDirectory(prefix="qbs-msbuild-") as work:
        msbuild = MSBuild(os.path.join(work, "dotnet-home"))
        version = msbuild.version()
        if version is None:
            if os.environ.get("CI") == "true":
                print("msbuild: FAIL: `dotnet msbuild` is not available, and CI=true needs it")
                return 1
            print("msbuild: skipped: `dotnet msbuild` is not available (install the .NET SDK)")
            return 0
        print(f"msbuild: MSBuild {version}")

        start = time.monotonic()
        cases = read_cases(fixtures)
        jobs = [(case, flip) for case in cases for flip in (False, True)]
        failed = 0
        for case, flip in jobs:
            ok, message = check(tool, fixtures, msbuild, work, case, flip)
            print(("ok    " if ok else "FAIL  ") + message.replace("\n", "\n        "), flush=True)
            failed += not ok
        seconds = time.monotonic() - start
        print(f"msbuild: {len(jobs) - failed} passed, {failed} failed ({seconds:.1f} s)")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
