#!/usr/bin/env bash
# Cross-compiles the statically linked Windows tool with mingw-w64:
#   scripts/build_windows.sh [cmake options...]
# produces build-windows/quillbrookstamp.exe. libyaml's sources are fetched
# into build-windows/libyaml on the first run (scripts/fetch_libyaml.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup_windows.sh"
dir="$root/build-windows"
yaml=$("$root/scripts/fetch_libyaml.sh" "$dir/libyaml")
cmake -S "$root" -B "$dir" -G Ninja -DQBS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQBS_LIBYAML_DIR="$yaml" "$@" >/dev/null
ninja -C "$dir" -j"${QBS_JOBS:-$(nproc)}" quillbrookstamp.exe
