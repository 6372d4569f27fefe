#!/usr/bin/env bash
# Installs the Debian packages that the Linux arm64 build and its tests need
# (the cross compiler and qemu's user-mode emulator), when missing. Safe to
# run again.
set -euo pipefail
. "$(dirname "$0")/install_missing.sh"
install_missing setup_arm64 --no-recommends g++-aarch64-linux-gnu qemu-user-static cmake \
  ninja-build python3 patch dpkg-dev
