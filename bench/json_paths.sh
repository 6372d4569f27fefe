#!/usr/bin/env bash
# What the packed sort of large objects gains on the 100 MB package.json-like
# file: the npm writer's work (bench/json_paths.cpp) with it and without it,
# side by side in one hyperfine run with the tool itself, jq -cS and a
# durable copy (cp + sync). Prints the median of each and its ratio to the
# tool's, and the peak memory of each variant.
#
# Inputs come from the shared generator (never committed):
#   sh ../shared/bench/make_inputs.sh DATA_DIR BIN_DIR
# Needs hyperfine and jq. Usage: bench/json_paths.sh [DATA_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-bench-data}
runs=${2:-5}
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
if [ ! -f "$data/pkg_100m.json" ]; then
  sh "$shared/bench/make_inputs.sh" "$data" "$data/bin"
fi

cmake -S "$root" -B "$root/build-json-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQBS_TESTS=OFF -DQBS_BENCH=ON >/dev/null
ninja -C "$root/build-json-bench" -j2 quillbrookstamp json_paths >/dev/null
tool="$root/build-json-bench/quillbrookstamp"
paths="$root/build-json-bench/json_paths"

work=$(mktemp -d "${TMPDIR:-/tmp}/qbs-json-paths-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml
cp "$data/pkg_100m.json" in.json

variants=("" packed-sort)
args=()
for v in "${variants[@]}"; do
  args+=(-n "paths ${v:-(packed sort)}${v:+ off}"
    --prepare "sh -c 'cp in.json package.json && sync package.json'"
    "$paths package.json $v")
done
hyperfine -N -w 1 -r "$runs" --export-json "$work/paths.json" \
  -n "tool --env npm" --prepare "sh -c 'cp in.json package.json && sync package.json'" \
  "$tool --env npm --file package.json" \
  "${args[@]}" \
  -n "jq -cS" --prepare "sh -c 'rm -f out.json && sync'" "sh -c 'jq -cS . in.json > out.json'" \
  -n "cp + sync" --prepare "sh -c 'rm -f out.json && sync'" \
  "sh -c 'cp in.json out.json && sync out.json'" >/dev/null

peak() {  # peak resident set of a command in KiB
  cp in.json package.json
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
{
  echo "tool --env npm $(peak "$tool" --env npm --file package.json)"
  for v in "${variants[@]}"; do
    echo "paths ${v:-(packed sort)}${v:+ off} $(peak "$paths" package.json $v)"
  done
  echo "jq -cS $(peak sh -c 'jq -cS . in.json > out.json')"
} > peaks.txt
python3 - "$work/paths.json" "$work/peaks.txt" "$(stat -c %s in.json)" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
peaks = {}
for line in open(sys.argv[2]):
    name, kib = line.rsplit(" ", 1)
    peaks[name] = int(kib)
size = int(sys.argv[3])
tool = results[0]["median"]
for r in results:
    peak = peaks.get(r["command"])
    mem = f"  peak {peak / 1024:7.1f} MiB = {peak * 1024 / size:4.2f} x the file" if peak else ""
    print(f"{r['command']:32} median {r['median'] * 1000:8.1f} ms  "
          f"{r['median'] / tool:5.2f} x the tool{mem}")
PY
