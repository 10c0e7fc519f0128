#!/usr/bin/env bash
# The installed package works from a copy of the prefix moved elsewhere,
# with nothing set but PYTHONPATH: the module finds the libraries by its
# relative RUNPATH.
# usage: installed_test.sh BUILD_DIR PYTHON SITE_DIR SOURCE_DIR
set -euo pipefail
build=$1 python=$2 site=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
for f in __init__.py __init__.pyi py.typed; do
  [ -f "$work/moved/$site/kelboard/$f" ] || { echo "not installed: $site/kelboard/$f"; exit 1; }
done
got=$(cd "$source" && env -i PYTHONPATH="$work/moved/$site" "$python" -c \
  "import kelboard; print(kelboard.read('examples/faulty/faulty_board.vbd').errors)")
[ "$got" = 18 ] || { echo "expected 18 errors, got: $got"; exit 1; }
echo "installed module read the faulty sample: $got errors"
