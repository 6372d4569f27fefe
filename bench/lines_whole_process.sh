#!/usr/bin/env bash
# Whole-process cost of the line writers on 100 MB files, side by side in one
# hyperfine run with the same job done by other means:
#   --env txt, replacing line 0         vs  sed '1s/.*/.../' in > out
#   --env iss, setting a #define        vs  sed 's/^#define NAME .*/.../' in > out
#   both                                vs  cp in out && sync out
# The tool replaces its target safely (temporary file flushed to disk, then
# renamed), so the durable copy is the physical limit to compare against.
# Peak memory of the tool comes from /usr/bin/time -v.
#
# Inputs come from the shared generator (never committed):
#   sh ../shared/bench/make_inputs.sh DATA_DIR BIN_DIR
# Needs hyperfine. Usage: bench/lines_whole_process.sh [DATA_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-/tmp/qbs-bench-data}
runs=${2:-10}
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
if [ ! -f "$data/text_100m.txt" ]; then
  sh "$shared/bench/make_inputs.sh" "$data" "$data/bin"
fi

"$root/scripts/build.sh" build-lines-bench -DCMAKE_BUILD_TYPE=Release -DQBS_TESTS=OFF >/dev/null
tool="$root/build-lines-bench/quillbrookstamp"

work=$(mktemp -d "${TMPDIR:-/tmp}/qbs-lines-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml
cp "$data/text_100m.txt" text.txt
# An installer-script-like file: a define on top of the generated text.
{ printf '#define MyAppVersion "0.0.0"\r\n'; cat "$data/text_100m.txt"; } > setup.iss
size_txt=$(stat -c %s text.txt)
size_iss=$(stat -c %s setup.iss)

# After the first run the files keep their size: every run does the same work.
txt_args=(--env txt --file text.txt --prop "0,Version %s")
iss_args=(--env iss --file setup.iss --prop MyAppVersion)
txt_cmd="$tool --env txt --file text.txt --prop '0,Version %s'"
iss_cmd="$tool --env iss --file setup.iss --prop MyAppVersion"
"$tool" "${txt_args[@]}" >/dev/null
"$tool" "${iss_args[@]}" >/dev/null

hyperfine -w 2 -r "$runs" --export-json "$work/txt.json" \
  -n "tool --env txt" "$txt_cmd" \
  -n "sed line 1" "sed '1s/.*/Version 1.2.3/' text.txt > out.txt" \
  -n "cp + sync" "cp text.txt out.txt && sync out.txt"
hyperfine -w 2 -r "$runs" --export-json "$work/iss.json" \
  -n "tool --env iss" "$iss_cmd" \
  -n "sed define" "sed 's/^#define MyAppVersion .*/#define MyAppVersion \"1.2.3\"\\r/' setup.iss > out.iss" \
  -n "cp + sync" "cp setup.iss out.iss && sync out.iss"
# The first run on a script with LF line ends, where every line changes:
# a fresh copy is made before each run (not timed).
{ printf '#define MyAppVersion "0.0.0"\n'; cat "$data/text_100m.txt"; } > setup_lf.iss
hyperfine -w 2 -r "$runs" --export-json "$work/iss_lf.json" \
  -p "cp setup_lf.iss lf.iss" -n "tool --env iss, LF script" \
  "$tool --env iss --file lf.iss --prop MyAppVersion" \
  -p "cp setup_lf.iss lf.iss" -n "cp + sync" "cp lf.iss out.iss && sync out.iss"

# Medians, and each command's median over the durable copy's.
python3 - "$work"/txt.json "$work"/iss.json "$work"/iss_lf.json <<'PY'
import json, statistics, sys
for path in sys.argv[1:]:
    results = json.load(open(path))['results']
    medians = {r['command']: statistics.median(r['times']) for r in results}
    base = medians['cp + sync']
    for name, m in medians.items():
        print('%-28s median %7.1f ms  %5.2f x cp + sync' % (name, m * 1000, m / base))
    print()
PY

peak() {  # peak resident set of a command in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
for job in txt iss; do
  if [ "$job" = txt ]; then
    kib=$(peak "$tool" "${txt_args[@]}"); size=$size_txt
  else
    kib=$(peak "$tool" "${iss_args[@]}"); size=$size_iss
  fi
  awk -v j="$job" -v k="$kib" -v s="$size" \
    'BEGIN { printf "peak memory --env %s: %.1f MiB = %.2f x the file (%d bytes)\n", j, k / 1024, k * 1024 / s, s }'
done
