#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy on every file of src/ that
# this system builds (the Windows layer is left to the Windows build), the
# headers of src/ included. Any warning fails.
#   scripts/tidy.sh [BUILD_DIR]   (default build-tidy; only configured)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-tidy}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
python3 - "$dir/compile_commands.json" "$root/src/" <<'PY' |
import json, sys
files = sorted({e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(sys.argv[2])})
sys.stdout.write("\0".join(files))
PY
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$dir" --quiet --warnings-as-errors='*' 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }
echo "clang-tidy: no warnings"
