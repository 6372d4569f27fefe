#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh DIR [cmake options...]
# DIR is taken from the repository root unless it is absolute.
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
case $dir in
  /*) ;;
  *) dir=$root/$dir ;;
esac
cmake -S "$root" -B "$dir" -G Ninja -DQBS_WERROR=ON "$@" >/dev/null
ninja -C "$dir" -j"$(nproc)"
