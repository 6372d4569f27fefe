#!/usr/bin/env bash
# Whole-process cost of `--env vs` on the generated 1 MB and 100 MB project
# files, side by side in one hyperfine run (commands alternate) with
#   - a durable copy, `cp in out && sync out`: the least that replacing a
#     file safely can cost, since the tool flushes its output to disk;
#   - `xmllint --output out in`: another program rewriting the same XML.
# Then peak memory of each, as a multiple of the file size (/usr/bin/time -v).
# Every run starts from a fresh copy of the input.
#
# Needs hyperfine and xmllint (Debian packages hyperfine, libxml2-utils) and
# the inputs of shared/bench/make_inputs.sh (never committed).
# Usage: bench/vs_whole_process.sh [DATA_DIR] [RUNS]   (QBS_BENCH_BUILD names
# the build directory, default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-bench-data}
runs=${2:-5}
build=${QBS_BENCH_BUILD:-build-bench}
"$root/scripts/build.sh" "$build" -DQBS_BENCH=ON -DQBS_TESTS=OFF >/dev/null
tool="$root/$build/quillbrookstamp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml

for size in 1m 100m; do
  src="$data/proj_$size.csproj"
  [ -f "$src" ] || { echo "missing $src: run shared/bench/make_inputs.sh" >&2; exit 1; }
  bytes=$(stat -c %s "$src")
  echo "== proj_$size.csproj ($bytes bytes)"
  hyperfine -N -w 1 -r "$runs" --prepare "cp $src $work/in.csproj" \
    --export-markdown "$work/$size.md" \
    -n "quillbrookstamp --env vs" "$tool --env vs --file in.csproj" \
    -n "cp + sync" "sh -c 'cp in.csproj out.csproj && sync out.csproj'" \
    -n "xmllint --output" "xmllint --output out.csproj in.csproj"
  cat "$work/$size.md"
  for cmd in "$tool --env vs --file in.csproj" "xmllint --output out.csproj in.csproj"; do
    cp "$src" in.csproj
    kb=$(/usr/bin/time -f %M $cmd 2>&1 >/dev/null | tail -n 1)
    awk -v kb="$kb" -v b="$bytes" -v c="${cmd%% *}" \
      'BEGIN { printf "peak memory %s: %d KiB = %.2f x file size\n", c, kb, kb * 1024 / b }'
  done
done
