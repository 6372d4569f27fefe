#!/usr/bin/env bash
# Runs the conformance cases against build-arm64/quillbrookstamp under qemu's
# user-mode emulator, and the same cases against the x64 build beside it:
#   scripts/test_arm64.sh [X64_TOOL]      (default build/quillbrookstamp;
#                                          after scripts/build_arm64.sh)
# Fails when a case fails under qemu, or when the two builds' reports differ
# in any line (the same source must behave the same on both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
tool="$root/build-arm64/quillbrookstamp"
native=${1:-$root/build/quillbrookstamp}
qemu=${QBS_QEMU:-qemu-aarch64-static}
[ -x "$tool" ] || { echo "test_arm64: $tool not built (scripts/build_arm64.sh)" >&2; exit 1; }
[ -x "$native" ] || { echo "test_arm64: $native not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== conformance cases, arm64 under qemu"
status=0
python3 "$shared/conformance/run.py" --wrapper "$qemu" --bin "$tool" \
  "$shared/conformance/cases" > "$work/arm64.txt" 2>&1 || status=$?
grep -v '^ok ' "$work/arm64.txt" || true
python3 "$shared/conformance/run.py" --bin "$native" \
  "$shared/conformance/cases" > "$work/x64.txt" 2>&1 || true
if ! diff -u "$work/x64.txt" "$work/arm64.txt" > "$work/diff.txt"; then
  echo "test_arm64: the arm64 report differs from the x64 report:" >&2
  cat "$work/diff.txt" >&2
  exit 1
fi
echo "arm64 report is the x64 report, line for line"
exit "$status"
