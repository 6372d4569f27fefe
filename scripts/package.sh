#!/usr/bin/env bash
# Builds the release packages from existing build directories:
#   scripts/package.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
# (defaults build and build-windows): a .deb from the Linux build and a .zip
# from the Windows build, both put in build-packages/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$root/${1:-build}
windows=$root/${2:-build-windows}
out=$root/build-packages
mkdir -p "$out"
cpack_quiet() {
  local dir=$1
  (cd "$dir" && cpack -B "$out" >"$out/cpack-$(basename "$dir").log" 2>&1) || {
    cat "$out/cpack-$(basename "$dir").log" >&2
    exit 1
  }
}
# Rebuild first, so that the package holds the current tool.
ninja -C "$linux" quillbrookstamp
# --- the version is version.yaml's: stamped into cmake/version.cmake (and
# the manual page) with the tool just built; building again takes it up.
"$root/scripts/stamp_version.sh" "$linux/quillbrookstamp"
ninja -C "$linux" quillbrookstamp >/dev/null
# --- end of version stamp
cpack_quiet "$linux"
ninja -C "$windows" quillbrookstamp.exe
cpack_quiet "$windows"
rm -rf "$out/_CPack_Packages"
for p in "$out"/*.deb "$out"/*.zip; do
  echo "package: ${p#"$root"/} ($(stat -c %s "$p") bytes)"
done
