#!/usr/bin/env python3
"""Check the JSON writer's number form against an independent oracle.

Generates a large random sample of finite doubles (random bit patterns,
short decimals across the form thresholds, integers beyond 2^53, subnormals
and the neighbours of 1e-6 and 1e21), writes them as one JSON array, lets the
built tool rewrite the file in canonical form (the go-winres writer with a
key path that is not there changes nothing), and compares every number with
what JavaScript's number-to-string gives for the same double in node. The
two agree on the digits (shortest round trip) and on the choice between
plain and exponent notation; the one intended difference is negative zero,
which the tool writes as -0.

Usage: json_number_oracle.py --bin PATH/quillbrookstamp [--count N] [--seed S]
Exit status 0 when every number agrees; otherwise the first differences are
listed and the status is 1.
"""
import argparse
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

NODE_SCRIPT = r"""
const fs = require('fs');
const doc = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
process.stdout.write(doc.n.map(x => Object.is(x, -0) ? '-0' : String(x)).join('\n'));
"""


def sample(rng, count):
    out = []
    edges = [1e-6, 1e21, 2.0 ** 53, 5e-324, 2.2250738585072014e-308,
             1.7976931348623157e308]
    while len(out) < count:
        r = rng.random()
        if r < 0.35:  # any finite double, uniform over bit patterns
            x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        elif r < 0.7:  # short decimals around the form thresholds
            digits = rng.randint(1, 17)
            mantissa = rng.randint(10 ** (digits - 1), 10 ** digits - 1)
            x = float("%de%d" % (mantissa, rng.randint(-30, 30) - digits))
        elif r < 0.8:  # integers, many beyond 2^53
            x = float(rng.randint(0, 2 ** rng.randint(1, 80)))
        elif r < 0.9:  # subnormals and tiny normals
            x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(53)))[0]
        else:  # neighbours of the edges
            x = rng.choice(edges)
            for _ in range(rng.randint(0, 3)):
                x = math.nextafter(x, rng.choice([0.0, math.inf]))
        if not math.isfinite(x):
            continue
        out.append(-x if rng.random() < 0.5 else x)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--count", type=int, default=1000000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    tool = os.path.abspath(a.bin)
    numbers = sample(random.Random(a.seed), a.count)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "numbers.json")
        with open(path, "w") as f:
            # repr gives the shortest literal that reads back as the same double
            f.write('{"n":[' + ",".join(repr(x) for x in numbers) + "]}")
        with open(os.path.join(d, "version.yaml"), "w") as f:
            f.write('major: 1\nminor: 0\npatch: 0\nprerelease: ""\n')
        expected = subprocess.run(["node", "-e", NODE_SCRIPT, path], check=True,
                                  capture_output=True, text=True).stdout.split("\n")
        subprocess.run([tool, "--env", "gores", "--file", "numbers.json", "--prop", "absent"],
                       cwd=d, check=True, capture_output=True)
        with open(path) as f:
            written = f.read()
    prefix, suffix = '{"n":[', "]}"
    if not (written.startswith(prefix) and written.endswith(suffix)):
        print("unexpected output: " + written[:200])
        return 1
    got = written[len(prefix):-len(suffix)].split(",")
    if len(got) != len(expected):
        print("count differs: %d written, %d expected" % (len(got), len(expected)))
        return 1
    bad = [(repr(n), g, e) for n, g, e in zip(numbers, got, expected) if g != e]
    for n, g, e in bad[:20]:
        print("%s: tool %s, oracle %s" % (n, g, e))
    print("%d numbers checked, %d differ" % (len(got), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
