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

hyperfine -N -w 20 -r "$runs" --export-markdown "$work/read.md" \
  -n tool-no-args "$b/quillbrookstamp" \
  -n hello "$b/baseline_hello"
hyperfine -N -w 20 -r "$runs" --export-markdown "$work/write.md" \
  -n tool-inc "$b/quillbrookstamp --inc" \
  -n durable-write "$b/baseline_durable_write"
cat "$work/read.md" "$work/write.md"
