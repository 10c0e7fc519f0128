#!/usr/bin/env bash
# The kelboard outputs that stream, on the generated 50 MB board, against
# 'kelboard check' on the same file and the document's own memory:
#   show --json           time <= 2 x check, peak memory <= document + 10%
#   check --strict        peak memory <= 2 x check
# Prints one row per figure: what, this, the baseline, the ratio, the target
# and whether it holds; exit status 1 when one does not.
#
#   bench/tool_json.sh          uses build/ (BUILD=dir to change); RUNS=5, MB=50
#
# Output goes to a file in the data directory (below $TMPDIR or /tmp),
# removed at the end (KEEP=1 keeps it).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
[[ $BUILD = /* ]] || BUILD=$ROOT/$BUILD
RUNS=${RUNS:-5}
MB=${MB:-50}
TOOL=$BUILD/tools/kelboard
GEN=$BUILD/bench/gen
LOAD=$BUILD/bench/load_doc
for prog in "$TOOL" "$GEN" "$LOAD"; do
  [[ -x $prog ]] || { echo "tool_json.sh: $prog is missing; build $BUILD first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "tool_json.sh: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }

DATA=$(mktemp -d "${TMPDIR:-/tmp}/keltooljson.XXXXXX")
if [[ -z ${KEEP:-} ]]; then
  trap 'rm -rf "$DATA"' EXIT
else
  echo "tool_json.sh: data kept in $DATA" >&2
fi
BOARD=$DATA/board.vbd
"$GEN" board --size-mb "$MB" --out "$BOARD" >/dev/null 2>&1

# "seconds kilobytes" of one run, its output to $DATA/out.
measure() {
  /usr/bin/time -f "%e %M" -o "$DATA/time" "$@" >"$DATA/out" 2>/dev/null || true
  cat "$DATA/time"
}
# The medians of RUNS runs: "seconds kilobytes".
median() {
  local i mid=$(((RUNS + 1) / 2))
  for ((i = 0; i < RUNS; i++)); do measure "$@"; done >"$DATA/runs"
  echo "$(cut -d' ' -f1 "$DATA/runs" | sort -n | sed -n "${mid}p")" \
    "$(cut -d' ' -f2 "$DATA/runs" | sort -n | sed -n "${mid}p")"
}

read -r t_check m_check < <(median "$TOOL" check "$BOARD")
read -r t_strict m_strict < <(median "$TOOL" check --strict "$BOARD")
read -r t_show m_show < <(median "$TOOL" show --json --compact "$BOARD")
out_mb=$(du -m "$DATA/out" | cut -f1)
read -r t_pretty m_pretty < <(median "$TOOL" show --json --pretty "$BOARD")
read -r _ m_doc < <(median "$LOAD" "$BOARD")

failed=0
row() {  # what this baseline ratio op target
  local holds
  holds=$(awk -v r="$4" -v t="$6" -v op="$5" 'BEGIN { print (op == "<=" ? r <= t : r >= t) ? "yes" : "NO" }')
  [[ $holds == yes ]] || failed=1
  printf '%-44s %-22s %-22s %6s  %s %-5s %s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$holds"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-44s %-22s %-22s %6s  %s\n' "figure ($MB MB board, median of $RUNS)" "this" "baseline" "ratio" "target"
row "show --json time / check time" "show ${t_show} s" "check ${t_check} s" "$(ratio "$t_show" "$t_check")" "<=" 2
row "show --json memory / document's memory" "show ${m_show} KB" "load_doc ${m_doc} KB" "$(ratio "$m_show" "$m_doc")" "<=" 1.1
row "check --strict memory / check memory" "strict ${m_strict} KB" "check ${m_check} KB" "$(ratio "$m_strict" "$m_check")" "<=" 2
row "check --strict time / check time" "strict ${t_strict} s" "check ${t_check} s" "$(ratio "$t_strict" "$t_check")" "<=" 2
echo "show --json wrote ${out_mb} MB compact; --pretty took ${t_pretty} s, ${m_pretty} KB"
exit $failed
