#!/usr/bin/env bash
# Runs lsp_session.lua in a headless Neovim against the built tool and
# compares what the editor received with lsp_session.expected.
# Usage: run.sh TOOL SOURCE_DIR WORK_DIR. Exit 77 (skipped) without nvim.
set -uo pipefail
tool=$1
src=$2
work=$3
here="$src/tools/tests/nvim"
command -v nvim >/dev/null || { echo "nvim not found: install neovim to run this test"; exit 77; }
mkdir -p "$work"
out="$work/lsp_session.out"
rm -f "$out"
# No user configuration, swap file or shada: only the script runs.
KELBOARD_TOOL="$tool" KELBOARD_SAMPLE="$src/examples/faulty/faulty_board.vbd" KELBOARD_OUT="$out" \
  timeout 120 nvim --headless --clean -n -i NONE -c "luafile $here/lsp_session.lua" </dev/null
status=$?
[[ -f "$out" ]] || { echo "FAIL: nvim (exit $status) wrote no output"; exit 1; }
if ! diff -u "$here/lsp_session.expected" "$out"; then
  echo "FAIL: what Neovim received differs from lsp_session.expected (nvim exit $status)"
  exit 1
fi
[[ $status -eq 0 ]] || { echo "FAIL: nvim exited with $status"; exit 1; }
echo "Neovim session: as expected"
