#!/usr/bin/env bash
# Installs the build into a temporary prefix, then checks that what was
# installed runs as it is: the tool, and the example consumer built against
# the prefix twice, through the CMake package and through pkg-config. Nothing
# runs with LD_LIBRARY_PATH: the installed RUNPATHs must do.
set -euo pipefail
build=${1:-build}
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
unset LD_LIBRARY_PATH
. "$(dirname "$0")/tools.sh"
need readelf binutils
need pkg-config pkgconf
need g++ g++

cmake --install "$build" --prefix "$prefix" >/dev/null
src=examples/consumer

for f in "$prefix"/bin/kelboard "$prefix"/lib*/libKel*.so.*.*; do
  readelf -d "$f" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "$f has no relative RUNPATH"; exit 1; }
done
"$prefix/bin/kelboard" --version
"$prefix/bin/kelboard" find --search-path examples/search kestrel_s100 >/dev/null
for f in share/man/man1/kelboard.1 share/bash-completion/completions/kelboard \
  share/doc/KelBoard/LICENSE share/doc/KelBoard/CHANGELOG.md; do
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$src" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer" examples/search kestrel_s100 1_10_a

# A pkg-config user who installs into a private prefix passes the rpath.
pcdir=$(dirname "$(find "$prefix" -name kelboard.pc | head -1)")
export PKG_CONFIG_PATH="$pcdir"
grep -q '^License: MIT' "$pcdir/kelboard.pc"
g++ -std=c++17 -Wall -Wextra -Werror "$src/main.cpp" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs kelboard) -Wl,-rpath,"$(pkg-config --variable=libdir kelboard)"
"$work/consumer-pc" examples/search pipit_mini 1_00_a
echo "installed tool and consumer ran with no LD_LIBRARY_PATH, through the CMake package and through pkg-config"
