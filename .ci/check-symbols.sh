#!/usr/bin/env bash
# Fails when a shared library exports anything but its own namespace's
# classes, or anything of a private implementation object or file-level helper.
set -euo pipefail
build=${1:-build}
status=0

check() {
  local lib=$1 ns=$2
  local syms
  # Weak instantiations of standard-library templates (types W, V, u) are
  # vague linkage that every user of those templates emits; they are not ours.
  syms=$(nm -D -C --defined-only "$lib" |
    awk '{ t=$2; $1=""; $2=""; sub(/^  /, ""); if (!((t=="W"||t=="V"||t=="u") && $0 ~ /std::/)) print }')
  local bad
  bad=$(printf '%s\n' "$syms" | grep -vE "^(typeinfo (name )?for |vtable for |VTT for )?$ns::" || true)
  local priv
  priv=$(printf '%s\n' "$syms" | grep -E 'Imp\b|Imp::|VbdBlockPropLists|check_allowed_value|s_allowed_values|anonymous namespace' || true)
  if [ -n "$bad$priv" ]; then
    echo "$lib exports what it should not:"
    printf '%s\n' "$bad" "$priv" | sed '/^$/d' | head -20
    status=1
  else
    echo "$lib: $(printf '%s\n' "$syms" | wc -l) symbols, all of namespace $ns"
  fi
}

check "$build/libKelBoard.so" KelBoard
check "$build/contracts/KelBase/libKelBase.so" KelBase
check "$build/contracts/KelSys/libKelSys.so" KelSys
exit $status
