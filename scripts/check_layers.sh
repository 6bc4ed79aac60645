#!/usr/bin/env bash
# Fails when a product file includes a header from a folder that its folder
# may not use, by the table beside this script (layers.txt), or when a
# folder has no row there, or its header (the one inside it, named after
# it) does not say the row's "May use:" line.
# Usage: scripts/check_layers.sh   (from anywhere in the work tree)
set -euo pipefail
cd "$(dirname "$0")/.."
table=scripts/layers.txt

declare -A uses=()
keys=()
globs=()
while read -r key rest; do
  [[ -z $key || $key == \#* ]] && continue
  uses[$key]=" $rest "
  keys+=("$key")
  [[ $key == *'*'* ]] && globs+=("$key")
done <"$table"

# The row a path belongs to: a file glob's, else its folder's.
place() {
  local g
  for g in "${globs[@]}"; do
    # shellcheck disable=SC2053  # the glob is meant as a pattern
    if [[ $1 == $g ]]; then
      printf '%s' "$g"
      return
    fi
  done
  printf '%s' "${1%/*}"
}

faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

mapfile -t files < <(git ls-files -- 'app/*' 'charts/*' 'graphics/*' | grep -E '\.(h|cpp|c)$')
for file in "${files[@]}"; do
  from=$(place "$file")
  if [[ -z ${uses[$from]+set} ]]; then
    fault "$file: its folder $from has no row in $table"
    continue
  fi
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    # A bare name is the file's own folder's; only our own folders are ruled.
    [[ $header == */* ]] || continue
    [[ $header == app/* || $header == charts/* || $header == graphics/* ]] || continue
    to=$(place "$header")
    [[ $to == "$from" || ${uses[$from]} == *" $to "* ]] && continue
    fault "$file:$n: includes $header, from $to, which $from may not use ($table)"
  done <"$file"
done

# Each row is said in its folder's header, the same as in the table.
for key in "${keys[@]}"; do
  if [[ $key == *'*'* ]]; then
    folder=${key%/*}
    said="// May use ($key):"
  else
    folder=$key
    said="// May use:"
  fi
  header=$folder/${folder##*/}.h
  if [[ ! -f $header ]]; then
    fault "$folder: no folder header $header"
    continue
  fi
  want=$(echo "$said ${uses[$key]}" | tr -s ' ')
  want=${want% }
  # The line, and the lines that go on with it ("//   more folders").
  got=$(awk -v said="$said" '
    index($0, said) == 1 { line = $0; on = 1; next }
    on && /^\/\/   [^ ]/ { sub(/^\/\/ +/, ""); line = line " " $0; next }
    on { exit }
    END { if (on) print line }' "$header" | tr -s ' ')
  got=${got% }
  [[ $got == "$want" ]] || fault "$header: says \"$got\", the table \"$want\""
done

if ((faults > 0)); then
  echo "layers: $faults fault(s)" >&2
  exit 1
fi
echo "layers: ${#files[@]} files keep to $table"
