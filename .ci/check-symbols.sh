#!/usr/bin/env bash
# Fails when a shared library's dynamic symbol table holds anything but the
# classes (and free functions) listed for it in exported-classes.txt.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tools.sh"
need nm binutils
status=0

while read -r lib allowed; do
  case "$lib" in ''|'#'*) continue ;; esac
  path=$(find "$build" -name "$lib" -not -path '*/CMakeFiles/*' | head -1)
  [ -n "$path" ] || { echo "$lib not found below $build"; status=1; continue; }
  # Weak instantiations of standard-library templates (types W, V, u) are
  # vague linkage that every user of those templates emits; they are not ours.
  syms=$(nm -D -C --defined-only "$path" |
    awk '{ t=$2; $1=""; $2=""; sub(/^  /, ""); if (!((t=="W"||t=="V"||t=="u") && $0 ~ /std::/)) print }')
  pattern=$(printf '%s\n' $allowed | sed 's/[+]/[+]/g' | paste -sd'|')
  bad=$(printf '%s\n' "$syms" |
    grep -vE "^((typeinfo( name)?|vtable|VTT) for )?([^ (]+ )*($pattern)(\[abi:[^]]+\])?(::|\(|$)" || true)
  if [ -n "$bad" ]; then
    echo "$lib exports what it should not:"
    printf '%s\n' "$bad" | head -20
    status=1
  else
    echo "$lib: $(printf '%s\n' "$syms" | wc -l) symbols, all of the listed classes"
  fi
done < "$here/exported-classes.txt"
exit $status
