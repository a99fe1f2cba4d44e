#!/usr/bin/env bash
# Installs what building and testing VXBase needs on Debian (run as root).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nettle-dev liburiparser-dev libcurl4-openssl-dev uuid-dev libspdlog-dev
  libsimpleini-dev
  clang
  libxml2-dev valgrind
  libunwind-dev libdw-dev gdb
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale that writes decimals with a comma, for the tests that prove the
# stored numbers do not follow the process's locale (they skip without it).
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi
