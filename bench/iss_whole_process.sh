#!/usr/bin/env bash
# Whole-process cost and peak memory of `--env iss` on generated installer
# scripts (bench/gen_iss.py: 1 MB and 100 MB with CR LF line ends, where
# only the define line changes, and 100 MB with LF, where every line gets
# CR LF), in alternating runs (bench/alternate.py) beside the durable
# replace of the same file, `cp F r.tmp && sync r.tmp && mv r.tmp F && sync .`,
# and beside the tool built elsewhere when QBS_BENCH_BASE names its binary.
# Every run starts from a fresh copy of the input, flushed before timing.
#
# The scripts are made in DATA_DIR when missing (never committed).
# Usage: bench/iss_whole_process.sh [DATA_DIR] [RUNS]   (QBS_BENCH_BUILD
# names the build directory, default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-iss-data}
runs=${2:-7}
build=${QBS_BENCH_BUILD:-build-bench}
"$root/scripts/build.sh" "$build" -DQBS_TESTS=OFF >/dev/null
tool="$root/$build/quillbrookstamp"
mkdir -p "$data"
for s in 1m:1048576 100m:104857600; do
  name=${s%%:*}; size=${s#*:}
  [ -f "$data/setup_$name.iss" ] ||
    python3 "$root/bench/gen_iss.py" --size "$size" --out "$data/setup_$name.iss" >/dev/null
done
[ -f "$data/setup_lf_100m.iss" ] ||
  python3 "$root/bench/gen_iss.py" --lf --size 104857600 --out "$data/setup_lf_100m.iss" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml
for input in setup_1m setup_100m setup_lf_100m; do
  commands=("quillbrookstamp --env iss=$tool --env iss --file in.iss --prop MyAppVersion")
  if [ -n "${QBS_BENCH_BASE:-}" ]; then
    commands+=("base --env iss=$QBS_BENCH_BASE --env iss --file in.iss --prop MyAppVersion")
  fi
  python3 "$root/bench/alternate.py" --input "$data/$input.iss" --file in.iss --runs "$runs" \
    "${commands[@]}"
done
