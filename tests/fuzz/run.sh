#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for FUZZ_SECONDS (default 60)
# each, one after the other, starting from the seed corpus. New inputs go to
# BUILD/fuzz/corpus-<target>, never into the kept corpus; a finding stops
# the run with its input saved as BUILD/fuzz/<target>-crash-... (keep it in
# tests/fuzz/corpus/<target>/ once fixed).
# Usage: tests/fuzz/run.sh [BUILD_DIR] [TARGET...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build-fuzz}" && pwd)
shift || true
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(canvas text dialogue csv deflate svg pdf paint terminal image)

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
for t in "${targets[@]}"; do
  bin=$build/fuzz/${t}_fuzz
  [ -x "$bin" ] || { echo "fuzz: $bin is missing" >&2; exit 1; }
  work=$build/fuzz/corpus-$t
  mkdir -p "$work"
  echo "fuzz: $t for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/$t-" "$work" "$here/corpus/$t" 2>"$build/fuzz/$t.log"; then
    echo "fuzz: $t found a fault; see $build/fuzz/$t.log" >&2
    tail -n 40 "$build/fuzz/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz/$t.log" | tail -n 2
  fi
done
exit $status
