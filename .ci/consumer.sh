#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example consumer
# against it twice: through the CMake package and through pkg-config.
set -euo pipefail
build=${1:-build}
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
src=examples/consumer

cmake -S "$src" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/cmake/consumer" examples/search kestrel_s100 1_10_a

pcdir=$(dirname "$(find "$prefix" -name kelboard.pc | head -1)")
PKG_CONFIG_PATH="$pcdir" g++ -std=c++17 -Wall -Wextra -Werror "$src/main.cpp" -o "$work/consumer-pc" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs kelboard)
LD_LIBRARY_PATH="$(dirname "$pcdir"):${LD_LIBRARY_PATH:-}" "$work/consumer-pc" examples/search pipit_mini 1_00_a
echo "consumer built and ran through the CMake package and through pkg-config"
