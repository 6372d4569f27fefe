#!/usr/bin/env bash
# Quick start: installs what building the tool needs when it is missing (not
# what the tests need: scripts/test.sh does that), builds the tool alone in
# build-tool/ (no tests, no fuzz targets), showing the build's progress, and
# runs it on a copy of the example project in examples/demo (the tracked
# files stay as they are).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/install_missing.sh"
install_missing demo g++ cmake ninja-build pkg-config libyaml-dev
echo "demo: building the tool in build-tool/"
"$root/scripts/build.sh" build-tool -DQBS_TESTS=OFF -DQBS_FUZZ=OFF -DQBS_BENCH=OFF
tool="$root/build-tool/quillbrookstamp"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/demo/." "$work/"
cd "$work"

echo
run() { echo "\$ quillbrookstamp $*"; "$tool" "$@" | tr -d '\r'; echo; }
run
run --inc --pre beta --env npm --file package.json
echo "--- package.json now:"; cat package.json; echo
echo "--- version.yaml now:"; cat version.yaml
echo
echo "The tool is $tool (scripts/build_packages.sh makes the packages)."
