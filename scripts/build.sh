#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh DIR [cmake options...]
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/$dir" -G Ninja -DQBS_WERROR=ON "$@" >/dev/null
ninja -C "$root/$dir" -j"$(nproc)"
