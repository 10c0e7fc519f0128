#!/usr/bin/env bash
# CI: builds the libFuzzer targets (Clang, ASan + UBSan) and runs each for
# about a minute from a copy of its seeds (fuzz/corpus and the inputs of
# earlier findings below tests/fixtures/fuzz). Any crash, leak, timeout or
# out-of-memory makes libFuzzer exit non-zero, and so this script.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/tools.sh
need "$CLANG_CXX" "clang-$CLANG_MAJOR libclang-rt-$CLANG_MAJOR-dev"

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
targets=(fuzz_parse fuzz_text fuzz_repos fuzz_checks fuzz_roundtrip fuzz_lsp)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$CLANG_CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELBOARD_FUZZ=ON -DKELBOARD_SANITIZE=ON -DKELBOARD_BUILD_TESTS=OFF \
  -DKELBOARD_BUILD_BENCH=OFF -DKELBOARD_WERROR=ON
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/kelboard-fuzz-smoke-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# The targets run side by side; each reports when all are done.
declare -A pids
for t in "${targets[@]}"; do
  # A copy, so that what the run adds does not end up in the repository.
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  # Whole board files: the reader's seeds serve the writer and the formatter too.
  if [ "$t" = fuzz_roundtrip ]; then cp fuzz/corpus/fuzz_parse/* "$work/$t/corpus/"; fi
  # Inputs of earlier findings are seeds too.
  fixtures="tests/fixtures/fuzz/${t#fuzz_}"
  if [ -d "$fixtures" ]; then cp "$fixtures"/* "$work/$t/corpus/"; fi
  "$build/fuzz/$t" "$work/$t/corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/vbd.dict -print_final_stats=1 \
    -artifact_prefix="$work/$t/artifacts/" >"$work/$t/log" 2>&1 &
  pids[$t]=$!
done

status=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    echo "== $t passed"
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' "$work/$t/log" || true
  else
    echo "== $t FAILED; the end of its log:"
    tail -n 60 "$work/$t/log"
    for a in "$work/$t/artifacts"/*; do
      [ -e "$a" ] || continue
      echo "-- input $(basename "$a") (base64):"
      base64 -w0 "$a"
      echo
    done
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "fuzz smoke passed"
exit "$status"
