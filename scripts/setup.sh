#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Safe to run again: it only calls apt-get when something is absent.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libyaml-dev libgtest-dev
          libbenchmark-dev clang libclang-rt-14-dev python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
