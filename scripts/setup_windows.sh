#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests need
# (the cross compiler and wine), when missing. Safe to run again.
set -euo pipefail
. "$(dirname "$0")/install_missing.sh"
install_missing setup_windows --no-recommends g++-mingw-w64-x86-64-posix wine64 cmake \
  ninja-build python3 patch dpkg-dev
