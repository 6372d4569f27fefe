#!/usr/bin/env bash
# Builds the tool for every platform and makes every package from it:
#   scripts/build_packages.sh
# into build-packages/:
#   quillbrookstamp_VERSION_amd64.deb, quillbrookstamp_VERSION_arm64.deb,
#   quillbrookstamp-VERSION-win64.zip                           (cpack)
#   *.nupkg (the .NET tool), *.tgz (the npm packages)           (pack_registries.py)
# The x64 tool is built in build-release/ (without tests), the others in
# build-windows/ and build-arm64/. The version is version.yaml's: the x64 tool
# stamps it into cmake/version.cmake and the manual page first
# (scripts/stamp_version.sh), then into the packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build-packages
mkdir -p "$out"

. scripts/install_missing.sh
install_missing build_packages --no-recommends g++ cmake ninja-build pkg-config libyaml-dev \
  python3 dpkg-dev
# npm packs the npm packages; it comes with Node.js, which may not be
# Debian's.
command -v npm >/dev/null || { echo "build_packages: npm not found (install Node.js)" >&2; exit 1; }

echo "== x64 tool (build-release/)"
scripts/build.sh build-release -DQBS_TESTS=OFF -DQBS_FUZZ=OFF -DQBS_BENCH=OFF
tool=$root/build-release/quillbrookstamp
scripts/stamp_version.sh "$tool"
echo "== Windows tool (build-windows/)"
scripts/build_windows.sh
echo "== arm64 tool (build-arm64/)"
scripts/build_arm64.sh

echo "== .deb and .zip"
for dir in build-release build-arm64 build-windows; do
  # Building again picks up a version that stamp_version.sh changed (the
  # build files are regenerated; the binary stays as it is).
  ninja -C "$dir" >/dev/null
  (cd "$dir" && cpack -B "$out" >"$out/cpack-$dir.log" 2>&1) || {
    cat "$out/cpack-$dir.log" >&2
    exit 1
  }
done
rm -rf "$out/_CPack_Packages"
for p in "$out"/*.deb "$out"/*.zip; do
  echo "package: ${p#"$root"/} ($(stat -c %s "$p") bytes)"
done

echo "== .NET tool and npm packages"
python3 scripts/pack_registries.py --tool "$tool" \
  --linux-x64 "$tool" --linux-arm64 build-arm64/quillbrookstamp \
  --win-x64 build-windows/quillbrookstamp.exe --out "$out"
