#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a client
# program against it twice: with pkg-config and with find_package(vxbase);
# builds and runs the README's example programs (examples/*.cpp) against it;
# and runs a search with the installed tool, engine module and pages.
set -euo pipefail
build=$1 here=$2 extra=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# Every program run below keeps its settings file in the prefix, never in
# the user's data folder.
export HOME="$prefix/home" XDG_DATA_HOME="$prefix/data"
mkdir -p "$HOME"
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

for src in "$here"/../../examples/*.cpp; do
  name=$(basename "$src" .cpp)
  [ "$name" = engine ] && continue  # an engine module, built and loaded below
  # shellcheck disable=SC2046,SC2086
  g++ $extra "$src" $(pkg-config --cflags --libs vxbase) -o "$prefix/example_$name"
  if ! "$prefix/example_$name" "$prefix" >"$prefix/example_$name.out"; then
    echo "example $name failed:" >&2
    cat "$prefix/example_$name.out" >&2
    exit 1
  fi
done
grep -qx 'example_greeting = hello' "$prefix/example_settings.out"
grep -qx 'link  https://example.org/1' "$prefix/example_html.out"

# The sample engine, its pages and the entity table lie in the library's
# data folder, lib/vxbase/, not loose beside the library.
libdir=$(dirname "$(find "$prefix" -name 'libvxbase.so' -print -quit)")
for item in semain.so semain-pages/results-1.html entities.txt; do
  [ -e "$libdir/vxbase/$item" ] || { echo "not installed: $libdir/vxbase/$item" >&2; exit 1; }
  [ ! -e "$libdir/$item" ] || { echo "installed loose in the library's folder: $libdir/$item" >&2; exit 1; }
done
printf '<p>caf&eacute;</p>' >"$prefix/entity.html"

found=$("$prefix/bin/vxbase" search heart attack --max 2 --json)
grep -q '"url": "https://pubmed.ncbi.nlm.nih.gov/90000002/"' <<<"$found" || {
  echo "the installed tool's search printed: $found" >&2
  exit 1
}

# The engine module example, built as the README says (no undefined symbol
# may wait for the load), then loaded and searched by the installed tool.
# shellcheck disable=SC2046,SC2086
g++ $extra -shared -fPIC -Wl,--no-undefined "$here/../../examples/engine.cpp" $(pkg-config --cflags --libs vxbase) \
  -o "$prefix/example.so"
"$prefix/bin/vxbase" settings set engineDLLs_example "$prefix/example.so"
"$prefix/bin/vxbase" settings set engines_engine9 el3fk1ta1t6ndl5op6e8lbng5s
found=$("$prefix/bin/vxbase" search heart attack --json -n 30)
grep -q '"url": "https://search.example.org/doc/attack", "title": "About attack", "engine": "Example engine"' <<<"$found" || {
  echo "the example engine's search printed: $found" >&2
  exit 1
}
# A client built as C++20 takes the package's flags.
# shellcheck disable=SC2046,SC2086
g++ -std=c++20 $extra "$here/client.cpp" $(pkg-config --cflags --libs vxbase) -o "$prefix/client_20"
"$prefix/client_20"

# The installed tree works wherever it lies: moved to another prefix, the
# tool still finds the library, the library its entity table and default
# engine module, the engine its pages.
mkdir "$prefix/moved"
mv "$prefix/bin" "$prefix/lib" "$prefix/moved/"
"$prefix/moved/bin/vxbase" tokens "$prefix/entity.html" | grep -qx '"café"' || {
  echo "the moved tool did not translate an entity (no entity table?)" >&2
  exit 1
}
"$prefix/moved/bin/vxbase" settings get engineDLLs_main | grep -qx "$prefix/moved/${libdir#"$prefix/"}/vxbase/semain.so" || {
  echo "the main module is not the moved one: $("$prefix/moved/bin/vxbase" settings get engineDLLs_main)" >&2
  exit 1
}
found=$("$prefix/moved/bin/vxbase" search heart attack -n 30 --json)
grep -q '"url": "https://pubmed.ncbi.nlm.nih.gov/90000002/"' <<<"$found" || {
  echo "the moved tool's search printed: $found" >&2
  exit 1
}

# A damaged install is named: without its entity table, the tool says so.
mv "$prefix/moved/${libdir#"$prefix/"}/vxbase/entities.txt" "$prefix/entities.away"
"$prefix/moved/bin/vxbase" tokens "$prefix/entity.html" 2>"$prefix/entity.err" >/dev/null
grep -q "the character entity table '.*/vxbase/entities.txt' cannot be read (No such file or directory)" \
  "$prefix/entity.err" || {
  echo "no word of the missing entity table: $(cat "$prefix/entity.err")" >&2
  exit 1
}
