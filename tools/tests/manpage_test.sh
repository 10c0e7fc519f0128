#!/usr/bin/env bash
# The man page against the built tool: every subcommand and every option its
# help lists is described, and the page names the tool's version.
# Usage: manpage_test.sh TOOL PAGE
set -uo pipefail
tool=$1
page=$2
[[ -s "$page" ]] || { echo "FAIL: no man page at $page"; exit 1; }

# The page as plain text: roff's escaped minus is a minus.
text=$(sed 's/\\-/-/g' "$page")
failures=0
need() {
  grep -qF -- "$1" <<<"$text" || { echo "FAIL: the man page does not mention $1 ($2)"; failures=$((failures + 1)); }
}

section() { awk -v want="$1" '/^[A-Za-z]/ { s = $0; next } s ~ want && NF { print $1 }'; }
commands=$("$tool" --help | section '^Subcommands:')
[[ -n "$commands" ]] || { echo "FAIL: the tool's help lists no subcommands"; exit 1; }
for c in $commands; do
  need ".B $c" "subcommand"
  for o in $("$tool" "$c" --help | section '^Options' | tr ',' '\n' | grep -E '^--'); do
    need "$o" "option of $c"
  done
done
for o in $("$tool" --help | section '^Options' | tr ',' '\n' | grep -E '^--'); do
  need "$o" "global option"
done
version=$("$tool" --version | awk '{ print $NF }')
grep -q "^\.TH KELBOARD 1 .*\"KelBoard $version\"" "$page" ||
  { echo "FAIL: the man page's .TH line does not name version $version"; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] && echo "man page: every subcommand and option described"
exit $((failures > 0))
