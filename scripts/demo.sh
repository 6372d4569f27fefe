#!/usr/bin/env bash
# Quick start: installs what is missing, builds the tool and runs it on a copy
# of the example project in examples/demo (the tracked files stay as they are).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build >/dev/null
tool="$root/build/quillbrookstamp"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/demo/." "$work/"
cd "$work"

run() { echo "\$ quillbrookstamp $*"; "$tool" "$@" | tr -d '\r'; echo; }
run
run --inc --pre beta --env npm --file package.json
echo "--- package.json now:"; cat package.json; echo
echo "--- version.yaml now:"; cat version.yaml
