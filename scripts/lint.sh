#!/usr/bin/env bash
# Checks that the sources keep to .clang-format and pass .clang-tidy, and
# that no file includes from a folder its folder may not use (layers.txt).
# Usage: scripts/lint.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/check_layers.sh

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

# Only files the build compiles have compile commands: the benchmarks are
# built on their own (make bench).
mapfile -t units < <(git ls-files '*.cpp' | grep -v '^bench/')
echo "lint: clang-tidy on ${#units[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1; then
  grep -E -A3 '(error|warning):' "$log" || cat "$log"
  exit 1
fi
echo "lint: clean"
