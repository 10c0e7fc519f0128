#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the library, its sibling
# layers and the tool; any finding fails. Needs a configured build directory
# (its compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/tools.sh
need "$CLANG_TIDY" "clang-tidy-$CLANG_MAJOR"
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure the build first"; exit 1; }

files=$(git ls-files 'src/*.cpp' 'contracts/*.cpp' 'tools/*.cpp' 'python/src/*.cpp' ':!tools/tests/*')
[ -n "$files" ] || { echo "no sources found"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One file per run, side by side; --quiet keeps only the findings.
printf '%s\n' $files | xargs -P "$(nproc 2>/dev/null || echo 2)" -n 1 \
  "$CLANG_TIDY" -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1 || true
if grep -qE '(warning|error):' "$log"; then
  grep -E '(warning|error):' "$log" | sort -u
  echo "clang-tidy found the above"
  exit 1
fi
echo "clang-tidy: $(echo "$files" | wc -w) files clean"
