#!/usr/bin/env bash
# Whole-process cost of the npm writer on the 100 MB package.json-like file,
# side by side in one hyperfine run with the same job done by other means:
#   tool --env npm (read, decode, set version, canonical write, durable replace)
#   jq -cS . in > out   (decode and write compact with sorted keys)
#   cp in out && sync out   (a durable copy: the physical limit for replacing
#                            a file safely, since the tool flushes to disk)
# Each run starts from the original indented file. Prints mean and median
# per command and the ratios of the medians; peak memory of the tool and of
# jq comes from /usr/bin/time -v.
#
# Inputs come from the shared generator (never committed):
#   sh ../shared/bench/make_inputs.sh DATA_DIR BIN_DIR
# Needs hyperfine and jq. Usage: bench/json_whole_process.sh [DATA_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-bench-data}
runs=${2:-15}
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
if [ ! -f "$data/pkg_100m.json" ]; then
  sh "$shared/bench/make_inputs.sh" "$data" "$data/bin"
fi

cmake -S "$root" -B "$root/build-json-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQBS_TESTS=OFF -DQBS_BENCH=ON >/dev/null
ninja -C "$root/build-json-bench" quillbrookstamp >/dev/null
tool="$root/build-json-bench/quillbrookstamp"

work=$(mktemp -d "${TMPDIR:-/tmp}/qbs-json-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml
cp "$data/pkg_100m.json" in.json
size=$(stat -c %s in.json)

hyperfine -N -w 1 -r "$runs" --export-json "$work/npm.json" \
  -n "tool --env npm" --prepare "sh -c 'cp in.json package.json && sync package.json'" \
  "$tool --env npm --file package.json" \
  -n "jq -cS" --prepare "sh -c 'rm -f out.json && sync'" "sh -c 'jq -cS . in.json > out.json'" \
  -n "cp + sync" --prepare "sh -c 'rm -f out.json && sync'" \
  "sh -c 'cp in.json out.json && sync out.json'" >/dev/null
python3 - "$work/npm.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print(f"{r['command']:16} mean {r['mean'] * 1000:8.1f} ms  median {r['median'] * 1000:8.1f} ms")
tool, jq, cp = (r["median"] for r in results)
print(f"jq / tool: {jq / tool:.1f}x   tool / cp+sync: {tool / cp:.2f}x (medians)")
PY

peak() {  # peak resident set of a command in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
cp in.json package.json
kib=$(peak "$tool" --env npm --file package.json)
jq_kib=$(peak sh -c 'jq -cS . in.json > out.json')
awk -v k="$kib" -v j="$jq_kib" -v s="$size" 'BEGIN {
  printf "peak memory tool --env npm: %.1f MiB = %.2f x the file (%d bytes; the file read whole counts)\n", k / 1024, k * 1024 / s, s
  printf "peak memory jq -cS:         %.1f MiB = %.2f x the file\n", j / 1024, j * 1024 / s
}'
