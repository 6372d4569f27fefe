#!/usr/bin/env bash
# Stamps the version in version.yaml (the repository root's) into the files
# of the repository that carry it, with a built tool:
#   scripts/stamp_version.sh TOOL
#   - cmake/version.cmake, the version of the CMake project (and so of the
#     .deb and .zip), MAJOR.MINOR.PATCH (-e ino);
#   - the header line of docs/quillbrookstamp.1 (-e txt).
# It changes nothing in version.yaml (no increment). A release bump is
# `quillbrookstamp -i` (or -m, -n, -p) in the root; the packaging scripts run
# this script, and the npm and .NET packages take the whole version
# (prerelease tag included) from the tool as well (scripts/pack_registries.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$root"

stamp() {
  # The tool prints the version it stamps; only its errors are shown.
  "$tool" "$@" >/dev/null || { echo "stamp_version: quillbrookstamp $* failed" >&2; exit 1; }
}
stamp -e ino -f cmake/version.cmake \
  -o '# The tool'"'"'s version, from version.yaml. Written by scripts/stamp_version.sh\n# with the built tool (-e ino); change version.yaml, not this file.\nset(QBS_VERSION %s)\n'
stamp -e txt -f docs/quillbrookstamp.1 \
  -o '0,.TH QUILLBROOKSTAMP 1 "2025" "quillbrookstamp %s" "User Commands"'

# The tool reports some failures only on its standard output; check the result.
grep -q '^set(QBS_VERSION [0-9]*\.[0-9]*\.[0-9]*)$' cmake/version.cmake \
  || { echo "stamp_version: cmake/version.cmake was not stamped" >&2; exit 1; }
