#!/usr/bin/env bash
# Installs what building VXBase needs on Debian (run as root). An argument
# picks the set; without one, everything the test command and CI need.
#   base   build and run the library, the tool and the sample engine (libcurl
#          for its downloads)
#   test   base, the unit tests and the package tests (the dev and tsan presets;
#          python3 serves the tool test's web pages)
#   fuzz   base and clang for the libFuzzer targets (the fuzz preset)
#   bench  base and the libraries the benchmarks compare with (VX_BUILD_BENCH)
#   all    every set (the default)
set -euo pipefail
base=(cmake ninja-build g++ pkg-config libcli11-dev nettle-dev liburiparser-dev libcurl4-openssl-dev
  libunwind-dev libdw-dev)
test=(libgtest-dev libgmock-dev gdb python3)
fuzz=(clang)
bench=(libbenchmark-dev libspdlog-dev libxml2-dev libsimpleini-dev)
# The Windows build: mingw-w64 cross compilers (posix threads) and Wine to run
# its tests. GoogleTest is built for it from libgtest-dev's sources.
windows=(binutils libcli11-dev libgtest-dev libgmock-dev g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64 wine64)
packages=("${base[@]}")
case "${1:-all}" in
  base) ;;
  test) packages+=("${test[@]}") ;;
  fuzz) packages+=("${fuzz[@]}") ;;
  bench) packages+=("${bench[@]}") ;;
  windows) packages=(cmake ninja-build "${windows[@]}") ;;
  all) packages+=("${test[@]}" "${fuzz[@]}" "${bench[@]}" "${windows[@]}") ;;
  *) echo "usage: $0 [base|test|fuzz|bench|windows|all]" >&2; exit 2 ;;
esac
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
