#!/usr/bin/env python3
"""What a replaced file keeps, checked against the built tool with the real
kernel: links, hard links, owner and group, ACLs and extended attributes,
bind-mounted files, sticky directories, the run lock in a directory that
cannot be read, the leftover cleaner, files made for failed writes, the
directory flush after a rename, the template output bound and running out
of memory while reading.

Needs root (other users through setpriv, mounts through unshare -m); the
ACL and attribute cases need setfacl/getfattr (Debian's acl and attr).
Usage: replaced_files.py --bin TOOL [-k NAME]
Exits 0 when every case holds; prints the cases that do not.
"""

import argparse
import json
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import time

VERSION = "major: 1\nminor: 2\npatch: 3\n"
PACKAGE = '{\n  "name": "x",\n  "version": "0.0.1"\n}\n'
OTHER_USER = 4321
OWNER = 5555
GROUP = 1234

TOOL = None


def run(cwd, args, user=None, groups=None, timeout=60, env=None, preexec=None):
    """Runs the tool in `cwd`; returns (status, stdout, stderr)."""
    command = [TOOL] + args
    if user is not None:
        command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user,
                   "--groups=%s" % ",".join(map(str, groups)) if groups else "--clear-groups",
                   "--"] + command
    p = subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout, env=env,
                       preexec_fn=preexec)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def write(path, text, mode=None, owner=None):
    with open(path, "w") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)
    if owner is not None:
        os.chown(path, *owner)


def read(path):
    with open(path) as f:
        return f.read()


def npm_version(path):
    return json.loads(read(path))["version"]


def patch_of(path):
    return int(re.search(r"patch: (\d+)", read(path)).group(1))


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def have(program):
    return shutil.which(program) is not None


# --- the cases; each gets a fresh directory `d` (mode 0755, owned by root) ---


def links_to_a_deleted_file(d):
    """A link into /proc to a deleted file is written in place, never replaced."""
    os.symlink("/proc/self/fd/1", os.path.join(d, "out"))
    cap = os.path.join(d, "cap.log")
    with open(cap, "w+") as f:
        os.unlink(cap)
        subprocess.run([TOOL, "-e", "go", "-f", "out"], cwd=d, stdout=f,
                       stderr=subprocess.PIPE, timeout=60)
        f.seek(0)
        written = f.read()
    expect(os.path.islink(os.path.join(d, "out")), "out is no longer a link")
    expect(sorted(os.listdir(d)) == ["out", "version.yaml"], "files made: %s" % os.listdir(d))
    expect(written == '{"Major":1,"Minor":2,"Patch":3,"Special":""}',
           "the deleted file holds %r" % written)


def descend(parts):
    """Makes and enters each directory of `parts` from the current one."""
    for part in parts:
        os.mkdir(part)
        os.chdir(part)


def links_longer_than_a_path(d):
    """Two chained links whose resolved path is longer than 4096 bytes."""
    first = ["d" * 200 + "1"] * 12
    second = ["d" * 200 + "2"] * 12
    try:
        # Deeper than any one path may name: made a step at a time.
        os.chdir(d)
        descend(first)
        os.symlink("/".join(second + ["package.json"]), "link2")
        descend(second)
        write("package.json", PACKAGE)
        os.chdir(d)
        os.symlink("/".join(first + ["link2"]), "link1")
        status, out, err = run(d, ["-e", "npm", "-f", "link1"])
        expect(os.path.islink("link1"), "link1 replaced")
        os.chdir("/".join(first))
        expect(os.path.islink("link2"), "link2 replaced")
        os.chdir("/".join(second))
        expect(npm_version("package.json") == "1.2.3", "the real file was not stamped: %s" % out)
    finally:
        os.chdir("/")


def link_loops(d):
    """A loop of links is reported and stays."""
    os.symlink("b.json", os.path.join(d, "a.json"))
    os.symlink("a.json", os.path.join(d, "b.json"))
    status, out, err = run(d, ["-e", "go", "-f", "a.json"])
    expect(os.path.islink(os.path.join(d, "a.json")), "a.json replaced")
    expect(os.path.islink(os.path.join(d, "b.json")), "b.json replaced")
    expect("Too many levels of symbolic links" in out, "not reported: %r" % out)
    expect(status == 1, "status %d" % status)


def acls_and_attributes(d):
    """ACLs and extended attributes stay, and so does the access they give."""
    for program in ("setfacl", "getfacl", "setfattr", "getfattr"):
        if not have(program):
            return "skipped: %s not installed (Debian's acl and attr)" % program
    pkg = os.path.join(d, "package.json")
    write(pkg, PACKAGE, owner=(0, GROUP))
    ver = os.path.join(d, "version.yaml")
    try:
        subprocess.run(["setfacl", "-m", "u:65534:rw-,g::r--,m::rw-", pkg, ver], check=True)
        subprocess.run(["setfattr", "-n", "user.note", "-v", "kept", pkg], check=True)
        subprocess.run(["setfattr", "-n", "user.note", "-v", "kept too", ver], check=True)
    except subprocess.CalledProcessError:
        return "skipped: this file system takes no ACLs or user attributes"

    def acl(path):
        return subprocess.run(["getfacl", "-cp", path], capture_output=True, text=True).stdout

    before = {p: (acl(p), os.stat(p).st_mode, os.stat(p).st_gid) for p in (pkg, ver)}
    status, out, err = run(d, ["-i", "-e", "npm", "-f", "package.json"])
    expect(npm_version(pkg) == "1.2.4", "not stamped: %s" % out)
    for p in (pkg, ver):
        after = (acl(p), os.stat(p).st_mode, os.stat(p).st_gid)
        expect(after == before[p], "%s: %r became %r" % (p, before[p], after))
        note = subprocess.run(["getfattr", "--only-values", "-n", "user.note", p],
                              capture_output=True, text=True).stdout
        expect(note.startswith("kept"), "%s lost user.note" % p)


def group_kept_for_other_users(d):
    """A user who may not give the owner keeps the group."""
    os.chown(d, 0, GROUP)
    os.chmod(d, 0o775)
    for name, text in (("version.yaml", VERSION), ("package.json", PACKAGE)):
        write(os.path.join(d, name), text, mode=0o664, owner=(OWNER, GROUP))
    status, out, err = run(d, ["-i", "-e", "npm", "-f", "package.json"], user=OTHER_USER,
                           groups=[GROUP])
    expect(npm_version(os.path.join(d, "package.json")) == "1.2.4", "not stamped: %s" % out)
    for name in ("version.yaml", "package.json"):
        st = os.stat(os.path.join(d, name))
        expect(st.st_gid == GROUP and stat.S_IMODE(st.st_mode) == 0o664,
               "%s is now group %d mode %o" % (name, st.st_gid, stat.S_IMODE(st.st_mode)))
    # The next member of the group can go on.
    status, out, err = run(d, ["-i"], user=OWNER + 1, groups=[GROUP])
    expect(patch_of(os.path.join(d, "version.yaml")) == 5, "next member failed: %s" % out)


def hard_links_stay_one_file(d):
    pkg = os.path.join(d, "package.json")
    write(pkg, PACKAGE)
    os.link(pkg, os.path.join(d, "other.json"))
    inode = os.stat(pkg).st_ino
    os.link(os.path.join(d, "version.yaml"), os.path.join(d, "version-copy.yaml"))
    status, out, err = run(d, ["-i", "-e", "npm", "-f", "package.json"])
    expect(os.stat(pkg).st_ino == inode, "package.json has a new inode")
    expect(npm_version(os.path.join(d, "other.json")) == "1.2.4", "other.json not stamped")
    expect(patch_of(os.path.join(d, "version-copy.yaml")) == 4, "version-copy.yaml not saved")


def bind_mounted_file(d):
    """A file bind-mounted on its own cannot be renamed over: written in place."""
    if not have("unshare"):
        return "skipped: unshare not found"
    os.mkdir(os.path.join(d, "app"))
    write(os.path.join(d, "app", "version.yaml"), "")
    script = ("mount --bind version.yaml app/version.yaml && cd app && %s -i" % TOOL)
    p = subprocess.run(["unshare", "-m", "sh", "-c", script], cwd=d, capture_output=True,
                       text=True, timeout=60)
    if "mount" in p.stderr and p.returncode != 0 and "version" not in p.stdout:
        return "skipped: cannot bind-mount here (%s)" % p.stderr.strip().splitlines()[-1]
    expect(patch_of(os.path.join(d, "version.yaml")) == 4, "not stamped: %r" % p.stdout)


def sticky_directory(d):
    """Files of another user in a sticky world-writable directory: in place."""
    os.chmod(d, 0o1777)
    for name, text in (("version.yaml", VERSION), ("package.json", PACKAGE)):
        write(os.path.join(d, name), text, mode=0o666, owner=(OWNER, OWNER))
    status, out, err = run(d, ["-i", "-e", "npm", "-f", "package.json"], user=OTHER_USER)
    expect(patch_of(os.path.join(d, "version.yaml")) == 4, "version not saved: %s" % out)
    expect(npm_version(os.path.join(d, "package.json")) == "1.2.4", "not stamped: %s" % out)
    for name in ("version.yaml", "package.json"):
        expect(os.stat(os.path.join(d, name)).st_uid == OWNER, "%s changed owner" % name)
    expect(sorted(os.listdir(d)) == ["package.json", "version.yaml"], "left: %s" % os.listdir(d))


def lock_in_an_unreadable_directory(d):
    """Runs in a directory they cannot read still take turns."""
    sub = os.path.join(d, "w")
    os.mkdir(sub)
    write(os.path.join(sub, "version.yaml"), VERSION, owner=(OTHER_USER, OTHER_USER))
    os.chown(sub, OTHER_USER, OTHER_USER)
    os.chmod(sub, 0o300)
    command = ["setpriv", "--reuid=%d" % OTHER_USER, "--regid=%d" % OTHER_USER,
               "--clear-groups", "--", TOOL, "-i"]
    runs = [subprocess.Popen(command, cwd=sub, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for _ in range(40)]
    for p in runs:
        p.wait(timeout=120)
    expect(patch_of(os.path.join(sub, "version.yaml")) == 43,
           "patch %d after 40 runs from 3" % patch_of(os.path.join(sub, "version.yaml")))


def cleaner_takes_only_its_own(d):
    """The leftover cleaner leaves files a person made, and other users' files."""
    pkg = os.path.join(d, "package.json")
    write(pkg, PACKAGE)
    mine = {".package.json.qbs-backup": None, ".version.yaml.qbs-keep12": OWNER,
            ".package.json.qbs-AbCd12.qbs-tmp": OWNER}
    for name, owner in mine.items():
        write(os.path.join(d, name), "notes\n", owner=(owner, owner) if owner else None)
    dead = ".package.json.qbs-Zz09aB.qbs-tmp"
    write(os.path.join(d, dead), "partial")
    linked = ".version.yaml.qbs-Zz09aB.qbs-tmp"
    write(os.path.join(d, linked), "partial")
    os.link(os.path.join(d, linked), os.path.join(d, "keep-link"))
    status, out, err = run(d, ["-e", "npm", "-f", "package.json"])
    left = set(os.listdir(d))
    for name in list(mine) + [linked]:
        expect(name in left, "%s was removed" % name)
    expect(dead not in left, "a leftover of the tool stayed")


def full_disk_through_dangling_links(d):
    """A file made for a write that failed is removed again."""
    mnt = os.path.join(d, "small")
    os.mkdir(mnt)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt],
                      capture_output=True).returncode != 0:
        return "skipped: cannot mount a tmpfs here"
    try:
        os.unlink(os.path.join(d, "version.yaml"))
        os.symlink("shared-version.yaml", os.path.join(mnt, "version.yaml"))
        os.symlink("missing.json", os.path.join(mnt, "link.json"))
        fd = os.open(os.path.join(mnt, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while True:
                os.write(fd, b"x" * 4096)
        except OSError:
            os.close(fd)
        status, out, err = run(mnt, ["-i"])
        expect("No space left on device" in out, "not reported: %r" % out)
        expect(status == 1, "status %d" % status)
        expect(not os.path.exists(os.path.join(mnt, "shared-version.yaml")),
               "shared-version.yaml left behind")
        os.unlink(os.path.join(mnt, "version.yaml"))
        status, out, err = run(mnt, ["-e", "go", "-f", "link.json"])
        expect(status == 1, "status %d" % status)
        expect(not os.path.exists(os.path.join(mnt, "missing.json")), "missing.json left behind")
        expect(sorted(os.listdir(mnt)) == ["filler", "link.json"], "left: %s" % os.listdir(mnt))
    finally:
        subprocess.run(["umount", mnt])


def waiting_run_says_so(d):
    """A run that waits for another one says so after a second."""
    os.mkfifo(os.path.join(d, "pipe.json"))
    blocked = subprocess.Popen([TOOL, "-e", "go", "-f", "pipe.json"], cwd=d,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.3)
        waiting = subprocess.Popen([TOOL, "--help"], cwd=d, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, env=dict(os.environ, PWD=d))
        time.sleep(1.8)
        still = waiting.poll() is None
        blocked.kill()
        blocked.wait()
        err = waiting.communicate(timeout=30)[1].decode()
        expect(still, "the second run did not wait")
        lines = [l for l in err.splitlines() if "waiting for another run" in l]
        expect(len(lines) == 1 and re.fullmatch(
            r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d waiting for another run that uses " + re.escape(d),
            lines[0]), "said: %r" % err[:300])
    finally:
        if blocked.poll() is None:
            blocked.kill()


def directory_flush_after_rename(d):
    """A failed directory flush after the rename: new content, failure text,
    status 1, and the target counts as written, so the version is saved."""
    if not have("strace"):
        return "skipped: strace not found"
    write(os.path.join(d, "package.json"), PACKAGE)
    p = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                        "-e", "inject=fsync:error=EIO:when=2", TOOL, "-i", "-e", "npm", "-f",
                        "package.json"], cwd=d, capture_output=True, text=True, timeout=60)
    expect("failed writing json: fsync package.json: Input/output error" in p.stdout,
           "said: %r" % p.stdout)
    expect(p.returncode == 1, "status %d" % p.returncode)
    expect(npm_version(os.path.join(d, "package.json")) == "1.2.4", "not replaced")
    expect("patch: 4\n" in read(os.path.join(d, "version.yaml")), "version file not saved")


def template_output_bound(d):
    """A template that asks for 300 MB writes nothing and stays small."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    status, out, err = run(d, ["-e", "ino", "-f", "out.h", "-o", "%[1]1000000s" * 300],
                           preexec=limit)
    expect(not os.path.exists(os.path.join(d, "out.h")), "out.h written")
    expect("larger than 64 MiB" in out, "not reported: %r" % out[-200:])
    expect(status == 1, "status %d" % status)


def out_of_memory_while_reading(d):
    """Both readers run out of memory the same way: the fatal error."""
    big = "x" * (48 << 20)
    write(os.path.join(d, "package.json"), '{"version": "0.0.1", "pad": "%s"}' % big)
    write(os.path.join(d, "setup.iss"), '#define MyAppVersion "0.0.1"\n; %s\n' % big)

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (40 << 20, 40 << 20))
    seen = []
    for env, name in (("npm", "package.json"), ("iss", "setup.iss")):
        status, out, err = run(d, ["-e", env, "-f", name, "-o", "MyAppVersion"], preexec=limit)
        seen.append((status, err.strip().splitlines()[-1:] if err.strip() else out[-80:]))
    expect(seen[0] == seen[1] and seen[0][0] == 1 and "std::bad_alloc" in str(seen[0]),
           "npm and iss differ: %r" % seen)


CASES = [links_to_a_deleted_file, links_longer_than_a_path, link_loops, acls_and_attributes,
         group_kept_for_other_users, hard_links_stay_one_file, bind_mounted_file,
         sticky_directory, lock_in_an_unreadable_directory, cleaner_takes_only_its_own,
         full_disk_through_dangling_links, waiting_run_says_so, directory_flush_after_rename,
         template_output_bound, out_of_memory_while_reading]


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("-k", help="run only the cases whose name holds this")
    options = parser.parse_args()
    TOOL = os.path.abspath(options.bin)
    if os.geteuid() != 0:
        print("replaced files: skipped, needs root (other users, mounts)")
        return 0
    failed = 0
    for case in CASES:
        if options.k and options.k not in case.__name__:
            continue
        d = tempfile.mkdtemp(prefix="qbs-keeps-")
        os.chmod(d, 0o755)
        write(os.path.join(d, "version.yaml"), VERSION)
        try:
            note = case(d)
            print("%s %s%s" % ("ok  ", case.__name__, ": " + note if note else ""))
        except Exception as e:  # a failed check or a broken set-up
            failed += 1
            print("FAIL %s: %s" % (case.__name__, e))
        finally:
            subprocess.run(["chmod", "-R", "u+rwx", d], capture_output=True)
            shutil.rmtree(d, ignore_errors=True)
    print("replaced files: %d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
