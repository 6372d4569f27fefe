#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Safe to run again: it only calls apt-get when something is absent.
set -euo pipefail
. "$(dirname "$0")/install_missing.sh"
install_missing setup g++ cmake ninja-build pkg-config libyaml-dev libgtest-dev \
  libbenchmark-dev clang libclang-rt-14-dev python3 strace util-linux \
  attr acl hyperfine xfsprogs btrfs-progs fuse2fs

# Checks that must run in CI: unicode-data for the full check of the case
# folding table (case_fold_test) and the installer-script fuzz model,
# clang-tidy for the lint stage of scripts/test.sh.
install_missing setup unicode-data clang-tidy
