#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/tools.sh
need "$CLANG_FORMAT" "clang-format-$CLANG_MAJOR"
need git git
files=$(git ls-files '*.cpp' '*.h')
bad=0
for f in $files; do
  # A complaint other than a formatting difference is shown too.
  if ! out=$("$CLANG_FORMAT" --dry-run --Werror "$f" 2>&1); then
    echo "not formatted: $f (run: $CLANG_FORMAT -i $f)"
    grep -q 'clang-format-violations' <<<"$out" || head -3 <<<"$out"
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "all $(echo "$files" | wc -w) C++ files formatted"
exit $bad
