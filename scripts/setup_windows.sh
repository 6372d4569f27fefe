#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests need
# (the cross compiler and wine), when missing. Safe to run again.
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build python3 patch dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup_windows: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
