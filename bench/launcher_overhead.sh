#!/usr/bin/env bash
# What the npm and .NET ways of starting the tool add to a run, side by side
# with the bare binary: no arguments on an existing version.yaml (load and
# print), with hyperfine (Debian package).
#   bench/launcher_overhead.sh [RUNS]      (after scripts/build_packages.sh)
# Rows: the bare tool; node_modules/.bin/quillbrookstamp after a normal
# install (the postinstall put the native binary there); the same bin
# installed with --ignore-scripts (the node launcher); `npx quillbrookstamp`;
# the `dotnet tool install --tool-path` command; `dotnet tool run`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-50}
pkgs=$root/build-packages
tool=$root/build-release/quillbrookstamp
main=$(ls "$pkgs"/quillbrookstamp-[0-9]*.tgz)
platform=$(ls "$pkgs"/quillbrookstamp-linux-x64-*.tgz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'major: 1\nminor: 2\npatch: 3\nprerelease: ""\n' > version.yaml
npm_project() {
  mkdir -p "$1"
  (cd "$1" && npm init -y >/dev/null && shift &&
   npm install --save-dev --no-audit --no-fund --offline --registry=http://127.0.0.1:9/ \
     --cache "$work/npm-cache" "$@" "$main" "$platform" >/dev/null 2>&1)
}
npm_project "$work"
npm_project "$work/launcher" --ignore-scripts
cat > nuget.config <<XML
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="local" value="$pkgs" />
  </packageSources>
</configuration>
XML
# Packages and the SDK's per-user state (its tool cache) in private folders,
# as scripts/test_packages.sh keeps them.
export NUGET_PACKAGES=$work/nuget DOTNET_CLI_HOME=$work/dotnet-home DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
dotnet tool install --tool-path "$work/tools" --configfile nuget.config quillbrookstamp >/dev/null
dotnet new tool-manifest >/dev/null
dotnet tool install --configfile nuget.config quillbrookstamp >/dev/null

hyperfine -N -w 5 -r "$runs" --export-json "$work/result.json" \
  -n bare "$tool" \
  -n "npm bin (postinstall: native)" "$work/node_modules/.bin/quillbrookstamp" \
  -n "npm bin (node launcher)" "$work/launcher/node_modules/.bin/quillbrookstamp" \
  -n "npx quillbrookstamp" "npx --offline quillbrookstamp" \
  -n "dotnet --tool-path command" "$work/tools/quillbrookstamp" \
  -n "dotnet tool run" "dotnet tool run quillbrookstamp" >/dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
bare = r[0]["median"]
for x in r:
    print("%-30s median %8.2f ms   adds %8.2f ms" % (x["command"], x["median"] * 1e3,
                                                  (x["median"] - bare) * 1e3))
PY
