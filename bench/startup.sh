#!/usr/bin/env bash
# Whole-process cost of the tool next to minimal C++ programs built the same
# way (Release, same compiler and flags):
#   - no arguments on an existing version.yaml   vs  a hello world
#   - --inc (load, increment, durable save)      vs  a durable write of the same bytes
# Needs hyperfine (Debian package). Usage: bench/startup.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
"$root/scripts/build.sh" build-bench -DQBS_BENCH=ON -DQBS_TESTS=OFF >/dev/null
b="$root/build-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml

hyperfine -N -w 20 -r "$runs" --export-json "$work/read.json" \
  -n tool-no-args "$b/quillbrookstamp" \
  -n hello "$b/baseline_hello" >/dev/null
hyperfine -N -w 20 -r "$runs" --export-json "$work/write.json" \
  -n tool-inc "$b/quillbrookstamp --inc" \
  -n durable-write "$b/baseline_durable_write" >/dev/null
python3 - "$work/read.json" "$work/write.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    r = json.load(open(path))["results"]
    tool, base = r[0], r[1]
    print("%-14s median %.2f ms   %-14s median %.2f ms   ratio %.2f" % (
        tool["command"], tool["median"] * 1e3, base["command"], base["median"] * 1e3,
        tool["median"] / base["median"]))
PY
