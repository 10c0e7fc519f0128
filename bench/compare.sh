#!/usr/bin/env bash
# Side by side, on this machine and one CPU: loading a document, checking a
# file block by block and listing repositories, against the machine's own
# limits (wc -l, find, a plain Python reader, the file's size). Prints one
# table: figure, this project, the baseline, the ratio, the target, and
# whether it holds. The "floor" rows add up what no reader of these classes
# can do without: bench/text_floor, one pass that finds and counts the same
# pieces and makes nothing, and bench/node_floor, the same nodes built and
# freed through the public classes with no text to read, and the bytes they
# hold at the least. A floor over a target says that no such reader can
# meet it.
#
#   bench/compare.sh            uses build/ (BUILD=dir to change)
#   RUNS=7 CPU=2 bench/compare.sh   (median of RUNS, 5; pinned to CPU, the last one)
#   BIG_MB=0 bench/compare.sh       skips the 500 MB file (BIG_MB sets its size)
#
# The data is generated into a fresh directory below $TMPDIR (or /tmp) and
# removed at the end (KEEP=1 keeps it).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
[[ $BUILD = /* ]] || BUILD=$ROOT/$BUILD
RUNS=${RUNS:-5}
BIG_MB=${BIG_MB:-500}
CPU=${CPU:-$(($(nproc) - 1))}
GEN=$BUILD/bench/gen
PEAK=$BUILD/bench/peak_mem
LOAD=$BUILD/bench/load_doc
FLOOR=$BUILD/bench/node_floor
TEXT_FLOOR=$BUILD/bench/text_floor
TOOL=${KELBOARD_TOOL:-$BUILD/tools/kelboard}

for prog in "$GEN" "$PEAK" "$LOAD" "$FLOOR" "$TEXT_FLOOR"; do
  if [[ ! -x $prog ]]; then
    echo "compare.sh: $prog is missing; build it first:" >&2
    echo "  cmake -S $ROOT -B $BUILD -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "compare.sh: /usr/bin/time is missing; installing Debian's 'time' package" >&2
  apt-get install -y time >/dev/null
fi

# One CPU for every program timed, when taskset is there.
PIN=()
if command -v taskset >/dev/null; then
  PIN=(taskset -c "$CPU")
fi

if [[ -x $TOOL ]]; then
  CHECK=("$TOOL" check)
  CHECK_NAME="kelboard check"
else
  CHECK=("$PEAK")
  CHECK_NAME="peak_mem"
  echo "compare.sh: $TOOL not built: bench/peak_mem (reads the file, prints counts) stands in for 'kelboard check'" >&2
fi

DATA=$(mktemp -d "${TMPDIR:-/tmp}/kelcompare.XXXXXX")
if [[ -z ${KEEP:-} ]]; then
  trap 'rm -rf "$DATA"' EXIT
else
  echo "compare.sh: data kept in $DATA" >&2
fi

echo "generating data in $DATA ..." >&2
"$GEN" board --size-mb 50 --out "$DATA/board50.vbd" 2>/dev/null
"$GEN" board --size-mb 25 --out "$DATA/board25.vbd" 2>/dev/null
"$GEN" wide --size-mb 1 --single --out "$DATA/one_line.vbd" 2>/dev/null
"$GEN" wide --size-mb 1 --many --out "$DATA/many_lines.vbd" 2>/dev/null
"$GEN" tree --repos 20 --boards 500 --out "$DATA/tree" 2>/dev/null
if ((BIG_MB > 0)); then
  "$GEN" board --size-mb "$BIG_MB" --out "$DATA/big.vbd" 2>/dev/null
fi
cat "$DATA"/*.vbd >/dev/null
find "$DATA/tree" -type f -exec cat {} + >/dev/null

# The median of the numbers given.
middle() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# The sum of the values of the keys named, from one line of "key value"
# pairs on standard input (node_floor's and text_floor's output).
sum_of() {
  awk -v keys="$*" '{ for (i = 1; i < NF; i++) v[$i] = $(i + 1) }
    END { n = split(keys, k, " "); for (j = 1; j <= n; j++) s += v[k[j]]; print s + 0 }'
}

# Median wall time, in seconds, of $1 runs in a row of the command after it
# (the first touch of memory that lay idle costs more, so no single run
# decides). The command must succeed.
median() {
  local n=$1 i t0 t1 times=()
  shift
  for ((i = 0; i < n; i++)); do
    t0=$EPOCHREALTIME
    if ! "${PIN[@]}" "$@" >/dev/null 2>&1; then
      echo "compare.sh: failed: $*" >&2
      exit 1
    fi
    t1=$EPOCHREALTIME
    times+=("$(awk -v s="$t0" -v e="$t1" 'BEGIN { print e - s }')")
  done
  middle "${times[@]}"
}

# Peak resident memory, in kB, of one run of the command.
peak_kb() {
  local out
  out=$("${PIN[@]}" /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)
  echo "$out"
}

# The reader's own CPU time, median of $2 runs over the file $3: peak_mem's
# field $1, parse_cpu_s (process CPU time) or parse_user_s (user time
# alone). Either leaves out start and exit and waiting for a CPU. User time
# also leaves out the kernel's supply of fresh pages, which, on a machine
# that hands idle memory back to its host, costs more the longer that
# memory lay idle, so that a document twice the size reads as more than
# twice the work; but the kernel splits user from system time by its
# ticks, too coarse for a run of a few milliseconds.
parse_s() {
  local field=$1 n=$2 file=$3 i times=()
  for ((i = 0; i < n; i++)); do
    times+=("$("${PIN[@]}" "$PEAK" --expect-clean "$file" | tr ' ' '\n' | sed -n "s/^$field=//p")")
  done
  middle "${times[@]}"
}

# node_floor's build and free time (the nodes alone, no text), median of $1
# runs; the rest of the arguments go to node_floor.
floor_s() {
  local n=$1 i times=()
  shift
  for ((i = 0; i < n; i++)); do
    times+=("$("${PIN[@]}" "$FLOOR" "$@" | sum_of build free)")
  done
  middle "${times[@]}"
}

# text_floor's time, median of $1 runs over the file $2.
text_s() {
  local n=$1 i times=()
  for ((i = 0; i < n; i++)); do
    times+=("$("${PIN[@]}" "$TEXT_FLOOR" "$2" | sum_of seconds)")
  done
  middle "${times[@]}"
}
add() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

ROWS=()
# row FIGURE PROJECT BASELINE RATIO OP TARGET [floor]
# A floor row is the least the figure above it can cost: "(floor)
# no" says that no reader building these classes can meet that target.
row() {
  local holds
  holds=$(awk -v r="$4" -v op="$5" -v t="$6" \
    'BEGIN { ok = (op == "<=") ? (r <= t) : (r >= t); print ok ? "yes" : "no" }')
  ROWS+=("$1|$2|$3|$4|$5 $6|${7:+($7) }$holds")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
sec() { awk -v t="$1" 'BEGIN { printf "%.3f s", t }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }

size50=$(stat -c %s "$DATA/board50.vbd")
mb50=$(awk -v s="$size50" 'BEGIN { printf "%.1f MB", s / 1048576 }')

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "timing ..." >&2
t_wc=$(median "$RUNS" wc -l "$DATA/board50.vbd")

# A C++ caller loading the whole document: Parse, then delete it.
t_load50=$(median "$RUNS" "$LOAD" "$DATA/board50.vbd")
row "load 50 MB into a document (Parse, delete), median of $RUNS" "load_doc $(sec "$t_load50")" \
  "wc -l $(sec "$t_wc")" "$(ratio "$t_load50" "$t_wc")" "<=" 35
t_text=$(text_s "$RUNS" "$DATA/board50.vbd")
t_floor=$(floor_s "$RUNS" --keep "$DATA/board50.vbd")
t_sum=$(add "$t_text" "$t_floor")
row "floor: its text alone, then its nodes built, kept and freed" \
  "text $(sec "$t_text") + nodes $(sec "$t_floor")" \
  "wc -l $(sec "$t_wc")" "$(ratio "$t_sum" "$t_wc")" "<=" 35 floor
kb=$(peak_kb "$LOAD" "$DATA/board50.vbd")
row "peak RSS loading 50 MB" "load_doc $(mb "$kb")" "file $mb50" \
  "$(ratio "$((kb * 1024))" "$size50")" "<=" 7
floor_bytes=$("$FLOOR" "$DATA/board50.vbd" | sum_of objects arrays texts)
row "floor: bytes its nodes hold (objects, arrays, long texts)" \
  "node_floor $(mb "$((floor_bytes / 1024))")" "file $mb50" "$(ratio "$floor_bytes" "$size50")" "<=" 7 floor

# kelboard check: block by block, each block let go.
t_check50=$(median "$RUNS" "${CHECK[@]}" "$DATA/board50.vbd")
row "$CHECK_NAME 50 MB, median of $RUNS" "$CHECK_NAME $(sec "$t_check50")" \
  "wc -l $(sec "$t_wc")" "$(ratio "$t_check50" "$t_wc")" "<=" 25
t_floor=$(floor_s "$RUNS" "$DATA/board50.vbd")
t_sum=$(add "$t_text" "$t_floor")
row "floor: its text alone, then its nodes block by block" \
  "text $(sec "$t_text") + nodes $(sec "$t_floor")" \
  "wc -l $(sec "$t_wc")" "$(ratio "$t_sum" "$t_wc")" "<=" 25 floor
kb=$(peak_kb "${CHECK[@]}" "$DATA/board50.vbd")
row "peak RSS of $CHECK_NAME, 50 MB (MB)" "$CHECK_NAME $(mb "$kb")" "-" \
  "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')" "<=" 16
if ((BIG_MB > 0)); then
  kb=$(peak_kb "${CHECK[@]}" "$DATA/big.vbd")
  row "peak RSS of $CHECK_NAME, $BIG_MB MB (MB)" "$CHECK_NAME $(mb "$kb")" "-" \
    "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')" "<=" 16
fi
# Seven seconds a run: three runs, not RUNS.
t_py=$(median 3 python3 "$ROOT/bench/py_reader.py" "$DATA/board50.vbd")
row "speed-up over a plain Python reader" "$CHECK_NAME $(sec "$t_check50")" \
  "py_reader.py $(sec "$t_py")" "$(ratio "$t_py" "$t_check50")" ">=" 15

# Linear: twice the file, twice the time; one long line, the time of many.
t_check25=$(median "$RUNS" "${CHECK[@]}" "$DATA/board25.vbd")
row "doubling the file: check 50 MB / 25 MB" "$CHECK_NAME $(sec "$t_check50")" \
  "$CHECK_NAME $(sec "$t_check25")" "$(ratio "$t_check50" "$t_check25")" "<=" 2.2
t_load25=$(median "$RUNS" "$LOAD" "$DATA/board25.vbd")
row "doubling the file: load 50 MB / 25 MB" "load_doc $(sec "$t_load50")" \
  "load_doc $(sec "$t_load25")" "$(ratio "$t_load50" "$t_load25")" "<=" 2.2
p50=$(parse_s parse_user_s "$RUNS" "$DATA/board50.vbd")
p25=$(parse_s parse_user_s "$RUNS" "$DATA/board25.vbd")
row "doubling, reader only (user CPU s)" "$(sec "$p50")" "$(sec "$p25")" \
  "$(ratio "$p50" "$p25")" "<=" 2.2

# Small files: more runs, so that noise does not decide.
n=$((RUNS > 11 ? RUNS : 11))
t_one=$(median "$n" "${CHECK[@]}" "$DATA/one_line.vbd")
t_many=$(median "$n" "${CHECK[@]}" "$DATA/many_lines.vbd")
row "1 MB on one line / over many lines" "$CHECK_NAME $(sec "$t_one")" \
  "$CHECK_NAME $(sec "$t_many")" "$(ratio "$t_one" "$t_many")" "<=" 1.1
p_one=$(parse_s parse_cpu_s "$n" "$DATA/one_line.vbd")
p_many=$(parse_s parse_cpu_s "$n" "$DATA/many_lines.vbd")
row "one line / many lines, reader only (CPU s)" "$(sec "$p_one")" "$(sec "$p_many")" \
  "$(ratio "$p_one" "$p_many")" "<=" 1.1

if [[ -x $TOOL ]]; then
  t_find=$(median "$RUNS" find "$DATA/tree" -name '*.vbd')
  t_list=$(median "$RUNS" "$TOOL" list --search-path "$DATA/tree")
  row "list 20 repositories x 500 boards" "kelboard list $(sec "$t_list")" \
    "find -name '*.vbd' $(sec "$t_find")" "$(ratio "$t_list" "$t_find")" "<=" 3
  # show --json writes as it reads: the time of a check or twice it, the
  # memory of the document it holds.
  t_show=$(median "$RUNS" "$TOOL" show --json --compact "$DATA/board50.vbd")
  row "show --json 50 MB, median of $RUNS" "show --json $(sec "$t_show")" \
    "$CHECK_NAME $(sec "$t_check50")" "$(ratio "$t_show" "$t_check50")" "<=" 2
  kb_show=$(peak_kb "$TOOL" show --json --compact "$DATA/board50.vbd")
  kb_doc=$(peak_kb "$LOAD" "$DATA/board50.vbd")
  row "peak RSS of show --json / of the document, 50 MB" "show --json $(mb "$kb_show")" \
    "load_doc $(mb "$kb_doc")" "$(ratio "$kb_show" "$kb_doc")" "<=" 1.1
else
  ROWS+=("list 20 repositories x 500 boards|skipped: kelboard not built|||<= 3|")
  ROWS+=("show --json 50 MB|skipped: kelboard not built|||<= 2|")
fi

echo
echo "On $(nproc) CPUs, each program pinned to CPU $CPU${PIN[*]:+ (taskset)}; $(uname -sr); load average $LOAD_BEFORE before, $(cut -d' ' -f1-3 /proc/loadavg) after; data in ${TMPDIR:-/tmp}."
{
  echo "figure|this project|baseline|ratio|target|holds"
  printf '%s\n' "${ROWS[@]}"
} | awk -F'|' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
  END {
    for (r = 1; r <= n; r++) {
      line = "|"
      for (i = 1; i <= 6; i++) line = line sprintf(" %-*s |", w[i], cell[r, i])
      print line
      if (r == 1) {
        line = "|"
        for (i = 1; i <= 6; i++) { s = ""; for (k = 0; k < w[i] + 2; k++) s = s "-"; line = line s "|" }
        print line
      }
    }
  }'
