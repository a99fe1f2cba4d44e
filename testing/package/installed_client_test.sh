#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a client
# program against it twice: with pkg-config and with find_package(vxbase).
set -euo pipefail
build=$1 here=$2 extra=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig"
# shellcheck disable=SC2046,SC2086
g++ $extra "$here/client.cpp" $(pkg-config --cflags --libs vxbase) -o "$prefix/client_pc"
"$prefix/client_pc"
mkdir -p "$prefix/cm"
cat >"$prefix/cm/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(client CXX)
find_package(vxbase REQUIRED)
add_executable(client_cm $here/client.cpp)
target_compile_options(client_cm PRIVATE $extra)
target_link_options(client_cm PRIVATE $extra)
target_link_libraries(client_cm PRIVATE vxbase::vxbase)
CM
cmake -S "$prefix/cm" -B "$prefix/cm/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/cm/build" >/dev/null
"$prefix/cm/build/client_cm"
