#!/usr/bin/env bash
# The bash completion against the built tool: what each partial command line
# is offered. Usage: completion_test.sh TOOL_DIR SOURCE_DIR
set -uo pipefail
tooldir=$1
cd "$2" || exit 1
PATH="$tooldir:$PATH"
# shellcheck source=../completion/kelboard.bash
source tools/completion/kelboard.bash

failures=0
# expect "WORDS..." "EXPECTED" : the completion of the last word, sorted.
expect() {
  local words=$1 want=$2 got
  read -r -a COMP_WORDS <<<"$words"
  [[ "$words" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kelboard
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd' ')
  if [[ "$got" != "$want" ]]; then
    echo "FAIL: '$words' offered '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

sp=examples/search
expect "kelboard l" "list lsp"
expect "kelboard li" "list"
expect "kelboard fi" "find"
expect "kelboard fmt --ch" "--check"
expect "kelboard fmt examples/faulty/f" "examples/faulty/faulty_board.vbd"
expect "kelboard list --p" "--parse --pretty"
expect "kelboard check --format s" "sarif"
expect "kelboard help s" "show"
expect "kelboard list --search-path $sp pi" "pipit_mini"
expect "kelboard find --a" "--all"
expect "kelboard --sea" "--search-path"
expect "kelboard show --search-path $sp ki" ""
expect "kelboard show --search-path $sp ke" "kestrel_s100"
expect "kelboard find --search-path $sp kestrel_s100 " "1_00_a 1_10_a"
expect "kelboard --search-path $sp find p" "pipit_mini"
expect "kelboard find --search-path $sp pipit_mini 1_00_a " ""
expect "kelboard check examples/faulty/f" "examples/faulty/faulty_board.vbd"
expect "kelboard --repo examples/sea" "examples/search"
# Every subcommand of the tool's help is offered.
want=$(kelboard --help | awk '/^[A-Za-z]/ { s = $0; next } s == "Subcommands:" && NF { print $1 }' | sort | paste -sd' ')
[[ -n "$want" ]] || { echo "FAIL: the tool's help lists no subcommands"; failures=$((failures + 1)); }
expect "kelboard " "$want"

[[ $failures -eq 0 ]] && echo "completion: all cases passed"
exit $((failures > 0))
