#!/usr/bin/env bash
# Whole-process cost and peak memory of `--env vs` on the generated 1 MB and
# 100 MB project files, in alternating runs (bench/alternate.py) beside
#   - the durable replace of the same file,
#     `cp F r.tmp && sync r.tmp && mv r.tmp F && sync .`: the least that
#     replacing a file safely can cost, since the tool flushes its output;
#   - `xmllint --output out F`: another program rewriting the same XML
#     (when xmllint is installed);
#   - the tool built elsewhere, when QBS_BENCH_BASE names its binary (to
#     compare two versions in the same runs).
# Every run starts from a fresh copy of the input, flushed before timing.
#
# Needs python3 and the inputs of shared/bench/make_inputs.sh (never
# committed); xmllint is Debian's libxml2-utils.
# Usage: bench/vs_whole_process.sh [DATA_DIR] [RUNS]   (QBS_BENCH_BUILD names
# the build directory, default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-bench-data}
runs=${2:-7}
build=${QBS_BENCH_BUILD:-build-bench}
"$root/scripts/build.sh" "$build" -DQBS_TESTS=OFF >/dev/null
tool="$root/$build/quillbrookstamp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml

for size in 1m 100m; do
  src="$data/proj_$size.csproj"
  [ -f "$src" ] || { echo "missing $src: run shared/bench/make_inputs.sh" >&2; exit 1; }
  commands=("quillbrookstamp --env vs=$tool --env vs --file in.csproj")
  if [ -n "${QBS_BENCH_BASE:-}" ]; then
    commands+=("base --env vs=$QBS_BENCH_BASE --env vs --file in.csproj")
  fi
  if command -v xmllint >/dev/null; then
    commands+=("xmllint --output=xmllint --output out.csproj in.csproj")
  fi
  python3 "$root/bench/alternate.py" --input "$src" --file in.csproj --runs "$runs" "${commands[@]}"
done
