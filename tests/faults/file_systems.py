#!/usr/bin/env python3
"""Runs the fault-injection, kill and parallel-run tests on real file
systems mounted from loop files: ext4, xfs, btrfs, tmpfs, overlayfs (a lower
and an upper directory, as containers use) and ext4 through fuse2fs.

Needs root. A file system that this machine cannot make or mount is
reported in one line and skipped. The whole stage takes a minute or two.
Usage: file_systems.py --bin TOOL [--only NAME]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = "major: 1\nminor: 2\npatch: 3\n"


def sh(*command):
    return subprocess.run(command, capture_output=True, text=True)


def loop_image(work, size, mkfs):
    image = os.path.join(work, "image")
    with open(image, "wb") as f:
        f.truncate(size)
    r = sh(*mkfs, image)
    return image, r


def mount(name, work, mnt):
    """Mounts `name` on `mnt`; returns None or why it could not."""
    mb = 1 << 20
    if name == "tmpfs":
        r = sh("mount", "-t", "tmpfs", "-o", "size=256m", "tmpfs", mnt)
    elif name == "overlayfs":
        layers = {k: os.path.join(work, k) for k in ("lower", "upper", "work")}
        for d in layers.values():
            os.mkdir(d)
        r = sh("mount", "-t", "overlay", "overlay", "-o",
               "lowerdir=%(lower)s,upperdir=%(upper)s,workdir=%(work)s" % layers, mnt)
    else:
        mkfs = {"ext4": (256 * mb, ["mkfs.ext4", "-q", "-F"]),
                "xfs": (320 * mb, ["mkfs.xfs", "-q", "-f"]),
                "btrfs": (256 * mb, ["mkfs.btrfs", "-q", "-f"]),
                "fuse2fs": (256 * mb, ["mkfs.ext4", "-q", "-F"])}[name]
        if shutil.which(mkfs[1][0]) is None:
            return "%s not installed" % mkfs[1][0]
        image, r = loop_image(work, *mkfs)
        if r.returncode != 0:
            return "%s failed: %s" % (mkfs[1][0], r.stderr.strip()[-200:])
        if name == "fuse2fs":
            if shutil.which("fuse2fs") is None:
                return "fuse2fs not installed"
            r = sh("fuse2fs", "-o", "allow_other", image, mnt)
        else:
            r = sh("mount", "-o", "loop", image, mnt)
    if r.returncode != 0:
        return (r.stderr.strip() or r.stdout.strip() or "mount failed")[-200:]
    return None


def parallel_runs(tool, mnt):
    """40 parallel runs of --inc raise the patch number by exactly 40."""
    d = tempfile.mkdtemp(dir=mnt)
    with open(os.path.join(d, "version.yaml"), "w") as f:
        f.write(VERSION)
    runs = [subprocess.Popen([tool, "-i"], cwd=d, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for _ in range(40)]
    for p in runs:
        p.wait(timeout=120)
    with open(os.path.join(d, "version.yaml")) as f:
        text = f.read()
    shutil.rmtree(d, ignore_errors=True)
    ok = "patch: 43\n" in text
    print("parallel runs: %s" % ("ok" if ok else "FAIL, version file now %r" % text))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--only")
    options = parser.parse_args()
    tool = os.path.abspath(options.bin)
    if os.geteuid() != 0:
        print("file systems: skipped, needs root (loop mounts)")
        return 0
    failed = []
    for name in ("ext4", "xfs", "btrfs", "tmpfs", "overlayfs", "fuse2fs"):
        if options.only and options.only != name:
            continue
        work = tempfile.mkdtemp(prefix="qbs-fs-")
        mnt = os.path.join(work, "mnt")
        os.mkdir(mnt)
        try:
            why = mount(name, work, mnt)
            if why is not None:
                print("== %s: cannot be mounted here (%s), skipped" % (name, why))
                continue
            os.chmod(mnt, 0o755)
            print("== %s" % name, flush=True)
            steps = [
                [sys.executable, os.path.join(HERE, "fault_injection.py"), "--bin", tool,
                 "--quick", "--dir", mnt],
                [sys.executable, os.path.join(HERE, "kill_test.py"), "--bin", tool,
                 "--trials", "25", "--megabytes", "4", "--dir", mnt],
            ]
            ok = True
            for step in steps:
                r = subprocess.run(step, capture_output=True, text=True, timeout=600)
                lines = r.stdout.strip().splitlines()
                for line in [l for l in lines if l.startswith("FAIL")][:10] + lines[-1:]:
                    print(line)
                ok = ok and r.returncode == 0
            ok = parallel_runs(tool, mnt) and ok
            if not ok:
                failed.append(name)
        finally:
            sh("umount", mnt)
            shutil.rmtree(work, ignore_errors=True)
    print("file systems: %s" % ("all passed" if not failed else "failed on " + ", ".join(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
