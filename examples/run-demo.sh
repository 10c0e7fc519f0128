#!/usr/bin/env bash
# The main job on the bundled example data.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
demo="$build/examples/demo/kelboard_demo"
find "$here/search" -name '*.vbd' | sort | xargs "$demo"
echo
echo "A faulty board file (its errors are expected):"
"$demo" "$here/faulty/faulty_board.vbd" || true
