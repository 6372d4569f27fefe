#!/usr/bin/env python3
"""Generate an installer script of about a given size for the iss benchmark.

The script starts like a hand-written one: a few #define lines (among them
`#define MyAppVersion "1.0.0"`), a [Setup] section that uses them, then long
[Files], [Icons], [Registry] and [Run] sections and Pascal [Code], with some
non-ASCII text and comment lines. CR LF line ends (--lf for LF), trailing
line end. Deterministic for a given --seed and --size.

Usage: gen_iss.py --size BYTES --seed N --out PATH [--lf]
"""
import argparse
import random

HEAD = [
    "; Script generated for the installer benchmark.",
    '#define MyAppName "Quill Demo"',
    '#define MyAppVersion "1.0.0"',
    '#define MyAppPublisher "Demo Caf\u00e9 GmbH"',
    '#define MyAppURL "https://example.org/"',
    '#define MyAppExeName "demo.exe"',
    "",
    "[Setup]",
    "AppId={{6A2F0C1E-93B4-4C7A-9E1D-2B5F7A8C0D31}",
    "AppName={#MyAppName}",
    "AppVersion={#MyAppVersion}",
    "AppPublisher={#MyAppPublisher}",
    "AppPublisherURL={#MyAppURL}",
    "DefaultDirName={autopf}\\{#MyAppName}",
    "OutputBaseFilename=setup-{#MyAppVersion}",
    "Compression=lzma2",
    "SolidCompression=yes",
    "",
]

WORDS = ("core data lib plugin locale help docs assets icons fonts shaders models "
         "caf\u00e9 \u00fcber na\u00efve \u6771\u4eac config cache tools").split()


def files_line(rng):
    path = "\\".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    name = "%s%d.%s" % (rng.choice(WORDS), rng.randint(0, 9999), rng.choice(["dll", "dat", "png", "txt"]))
    flags = rng.choice(["ignoreversion", "ignoreversion recursesubdirs", "onlyifdoesntexist"])
    return 'Source: "bin\\%s\\%s"; DestDir: "{app}\\%s"; Flags: %s' % (path, name, path, flags)


def icons_line(rng):
    w = rng.choice(WORDS)
    return 'Name: "{group}\\%s %d"; Filename: "{app}\\%s.exe"' % (w, rng.randint(0, 999), w)


def registry_line(rng):
    return ('Root: HKA; Subkey: "Software\\{#MyAppPublisher}\\%s"; ValueType: string; '
            'ValueName: "%s"; ValueData: "%d"' % (rng.choice(WORDS), rng.choice(WORDS), rng.randint(0, 1 << 20)))


def code_lines(rng):
    n = rng.randint(0, 99999)
    return [
        "function Check%d(const Value: String): Boolean;" % n,
        "begin",
        "  // %s" % " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 8))),
        "  Result := (Length(Value) > %d) and (Pos('%s', Value) > 0);" % (rng.randint(0, 40), rng.choice(WORDS)),
        "end;",
        "",
    ]


def generate(size, seed, nl):
    rng = random.Random(seed)
    lines = list(HEAD)
    total = sum(len(l.encode("utf-8")) + len(nl) for l in lines)
    sections = [("[Files]", files_line), ("[Icons]", icons_line), ("[Registry]", registry_line)]
    # Each section takes about a quarter of the file, [Code] the last quarter.
    for header, make in sections:
        lines.append(header)
        limit = total + size // 4
        while total < limit:
            line = make(rng) if rng.random() > 0.05 else "; " + rng.choice(WORDS)
            lines.append(line)
            total += len(line.encode("utf-8")) + len(nl)
        lines.append("")
    lines.append("[Code]")
    while total < size:
        for line in code_lines(rng):
            lines.append(line)
            total += len(line.encode("utf-8")) + len(nl)
    return nl.join(lines) + nl


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", type=int, required=True)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--out", required=True)
    ap.add_argument("--lf", action="store_true")
    a = ap.parse_args()
    data = generate(a.size, a.seed, "\n" if a.lf else "\r\n").encode("utf-8")
    with open(a.out, "wb") as f:
        f.write(data)
    print("%s %d bytes" % (a.out, len(data)))


if __name__ == "__main__":
    main()
