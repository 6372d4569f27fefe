#!/usr/bin/env bash
# Cross-compiles the statically linked Linux arm64 tool:
#   scripts/build_arm64.sh [cmake options...]
# produces build-arm64/quillbrookstamp (no tests: they run on the x64 build;
# scripts/test_arm64.sh runs the conformance cases under qemu). libyaml's
# sources are fetched into build-arm64/libyaml on the first run
# (scripts/fetch_libyaml.sh), or copied from build-windows/libyaml when the
# Windows build has fetched them already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup_arm64.sh"
dir="$root/build-arm64"
if [ ! -d "$dir/libyaml" ] && [ -d "$root/build-windows/libyaml" ]; then
  mkdir -p "$dir"
  cp -r "$root/build-windows/libyaml" "$dir/libyaml"
fi
yaml=$("$root/scripts/fetch_libyaml.sh" "$dir/libyaml")
cmake -S "$root" -B "$dir" -G Ninja -DQBS_WERROR=ON -DQBS_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DQBS_LIBYAML_DIR="$yaml" "$@" >/dev/null
ninja -C "$dir" -j"${QBS_JOBS:-$(nproc)}" quillbrookstamp
