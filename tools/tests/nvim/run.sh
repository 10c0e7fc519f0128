#!/usr/bin/env bash
# Runs NAME.lua in a headless Neovim (the built tool as the language server,
# editors/vim on the runtime path) and compares what it wrote with
# NAME.expected.
# Usage: run.sh TOOL SOURCE_DIR WORK_DIR NAME. Exit 77 (skipped) without nvim,
# 1 when KEL_REQUIRE_ALL_TESTS is set.
set -uo pipefail
tool=$1
src=$2
work=$3
name=$4
here="$src/tools/tests/nvim"
if ! command -v nvim >/dev/null; then
  echo "nvim not found: install neovim to run this test"
  # CI must run it, not skip it.
  [[ -n ${KEL_REQUIRE_ALL_TESTS:-} ]] && exit 1
  exit 77
fi
mkdir -p "$work"
out="$work/$name.out"
rm -f "$out"
# No user configuration, swap file or shada: only the script runs.
KELBOARD_TOOL="$tool" KELBOARD_SOURCE="$src" KELBOARD_OUT="$out" \
  KELBOARD_SAMPLE="$src/examples/faulty/faulty_board.vbd" \
  timeout 120 nvim --headless --clean -n -i NONE -c "luafile $here/$name.lua" </dev/null
status=$?
[[ -f "$out" ]] || { echo "FAIL: nvim (exit $status) wrote no output"; exit 1; }
if ! diff -u "$here/$name.expected" "$out"; then
  echo "FAIL: what Neovim wrote differs from $name.expected (nvim exit $status)"
  exit 1
fi
[[ $status -eq 0 ]] || { echo "FAIL: nvim exited with $status"; exit 1; }
echo "Neovim $name: as expected"
