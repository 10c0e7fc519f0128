#!/usr/bin/env bash
# The README's console examples against the built tool. In a ```console
# block, a line "$ kelboard ARGS" is run from the top of the tree and the
# lines after it, up to the next "$ " line, are what it must print (standard
# output and standard error together). A line "..." stands for any lines.
# The checkout's own directory is written as nothing, and runs of blanks as
# one, since where the tree lies changes the width of the path columns.
# Usage: readme_test.sh TOOL SOURCE_DIR
set -uo pipefail
tool=$1
src=$(cd "$2" && pwd)
cd "$src" || exit 1
unset VARDEN_TLK KEL_SHARED_SEARCH_PATHS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Split the examples into work/N.cmd and work/N.want; the blank lines that
# separate two examples belong to neither.
awk -v dir="$work" '
  /^```console$/ { inblock = 1; blanks = 0; next }
  /^```/ { inblock = 0; next }
  inblock && /^\$ / { n++; blanks = 0; print substr($0, 3) > (dir "/" n ".cmd"); printf "" > (dir "/" n ".want"); next }
  inblock && n && /^$/ { blanks++; next }
  inblock && n { for (; blanks > 0; blanks--) print "" > (dir "/" n ".want"); print > (dir "/" n ".want") }
' README.md

normal() { sed -e "s#$src/##g" -e 's/[[:space:]]\+/ /g' -e 's/ $//'; }
# True when every line of want matches got in order, "..." taking any run.
matches() {
  awk 'NR == FNR { want[++nw] = $0; next } { got[++ng] = $0 }
    END {
      j = 1
      for (i = 1; i <= nw; i++) {
        if (want[i] == "...") {
          if (i == nw) exit 0
          while (j <= ng && got[j] != want[i + 1]) j++
          continue
        }
        if (j > ng || got[j] != want[i]) exit 1
        j++
      }
      exit (j <= ng)
    }' "$1" "$2"
}

count=0
failures=0
for c in "$work"/*.cmd; do
  [[ -e "$c" ]] || break
  n=${c%.cmd}
  read -r prog args <"$c"
  [[ "$prog" == kelboard ]] || { echo "FAIL: example '$(cat "$c")' does not run kelboard"; failures=$((failures + 1)); continue; }
  count=$((count + 1))
  # shellcheck disable=SC2086
  "$tool" $args 2>&1 | normal >"$n.got"
  normal <"$n.want" >"$n.norm"
  if ! matches "$n.norm" "$n.got"; then
    echo "FAIL: \$ $(cat "$c")"
    diff "$n.norm" "$n.got" | head -20
    failures=$((failures + 1))
  fi
done
[[ $count -gt 0 ]] || { echo "FAIL: README.md has no console examples"; exit 1; }
[[ $failures -eq 0 ]] && echo "README: all $count console examples match the tool's output"
exit $((failures > 0))
