#!/usr/bin/env bash
# scripts/check_layers.sh on a small tree of its own (a git work tree, as
# the check lists the files git knows): the tree as its table has it
# passes; each way out of the table fails, naming the file, the line and
# the folders: an include up a floor, one of the file glob's headers from
# its folder's core, a folder with no row, a folder header that says
# other uses than the table, and a folder without its header.
# usage: layers_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/graphics/input" "$tree/graphics/screens"
cp "$source_dir/scripts/check_layers.sh" "$tree/scripts/"
cat >"$tree/scripts/layers.txt" <<'TABLE'
# A comment, then the rows.
graphics               graphics/input
graphics/input         graphics
graphics/screens       graphics graphics/input
graphics/graphics.*    graphics graphics/screens
TABLE
cat >"$tree/graphics/graphics.h" <<'H'
// The core, and the classic calls.
// May use: graphics/input
// May use (graphics/graphics.*): graphics
//   graphics/screens
#pragma once
#include "graphics/screens/screens.h"
H
printf '#include "graphics/graphics.h"\n#include "graphics/canvas.h"\n' >"$tree/graphics/graphics.cpp"
printf '#pragma once\n' >"$tree/graphics/canvas.h"
printf '// The input.\n// May use: graphics\n#pragma once\n#include "graphics/canvas.h"\n' \
  >"$tree/graphics/input/input.h"
printf '#include "keys.h"\n#include <vector>\n' >"$tree/graphics/input/keys.cpp"
printf '#pragma once\n' >"$tree/graphics/input/keys.h"
printf '// The screens.\n// May use: graphics graphics/input\n#pragma once\n#include "graphics/input/input.h"\n' \
  >"$tree/graphics/screens/screens.h"
git -C "$tree" init -q
git -C "$tree" add -A

check() {  # expected status, then what the output must hold
  local want=$1 holds=$2 out status
  out=$("$tree/scripts/check_layers.sh" 2>&1)
  status=$?
  [ "$status" -eq "$want" ] || fail "status $status, not $want: $out"
  [[ $out == *"$holds"* ]] || fail "the check said \"$out\", not \"$holds\""
}
plant() {  # file, line: the line added to the file, and told to git
  printf '%s\n' "$2" >>"$tree/$1"
  git -C "$tree" add -A
}
reset() {
  git -C "$tree" reset -q --hard
  git -C "$tree" clean -qfd
}
git -C "$tree" -c user.email=t@t -c user.name=t commit -q -m tree

check 0 "layers: 7 files keep to scripts/layers.txt"

plant graphics/input/keys.cpp '#include "graphics/screens/screens.h"'
check 1 "graphics/input/keys.cpp:3: includes graphics/screens/screens.h, from graphics/screens, which graphics/input may not use"
reset

plant graphics/input/keys.cpp '#include "graphics/graphics.h"'
check 1 "includes graphics/graphics.h, from graphics/graphics.*, which graphics/input may not use"
reset

plant graphics/canvas.h '#include "graphics/graphics.h"'
check 1 "graphics/canvas.h:2: includes graphics/graphics.h, from graphics/graphics.*, which graphics may not use"
reset

mkdir -p "$tree/graphics/formats"
plant graphics/formats/png.cpp '#include "graphics/canvas.h"'
check 1 "graphics/formats/png.cpp: its folder graphics/formats has no row in scripts/layers.txt"
reset

sed -i 's#^// May use: graphics graphics/input$#// May use: graphics#' "$tree/graphics/screens/screens.h"
git -C "$tree" add -A
check 1 "graphics/screens/screens.h: says \"// May use: graphics\", the table \"// May use: graphics graphics/input\""
reset

git -C "$tree" rm -q graphics/input/input.h
check 1 "graphics/input: no folder header graphics/input/input.h"
reset

# Back as it was, it passes again.
check 0 "keep to scripts/layers.txt"

[ "$failures" -eq 0 ] && echo "layers_test: all cases passed"
exit $((failures > 0))
