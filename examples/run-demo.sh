#!/usr/bin/env bash
# The main job on the bundled example data: the kelboard tool over the sample
# search path, and the checker on the faulty sample (its errors are expected).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
k="$build/tools/kelboard"
sp="$here/search"

run() { echo; echo "\$ kelboard $*"; "$k" "$@"; }
run paths --search-path "$sp"
run list --search-path "$sp"
run show --search-path "$sp" pipit_mini 1_00_a
run find --all --search-path "$sp" kestrel_s100
echo; echo "\$ kelboard check faulty/faulty_board.vbd   # exit status 1 expected"
"$k" check "$here/faulty/faulty_board.vbd" || echo "(exit status $?)"
