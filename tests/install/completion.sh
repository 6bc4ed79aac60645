#!/usr/bin/env bash
# The bash completion, as bash-completion runs it: the options and the
# values it offers, each value one the program takes (a format, a picture
# kind), for -o the files of the formats' extensions and folders, and for
# --data the CSV files and folders.
#   usage: completion.sh COMPLETION_FILE CHARTMAKER
set -o pipefail  # not -u: bash-completion reads variables it never set
completion=$(realpath "$1")
program=$(realpath "$2")
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
  echo "bash-completion is not installed; skipped"
  exit 77
fi
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completion"
PATH=$(dirname "$program"):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.png b.svg c.txt D.PNG e.pdf.txt f.csv
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The words offered for a command line whose last word is being typed.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  # compopt speaks only inside a completion that bash runs.
  _chartmaker chartmaker "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [[ ${#COMPREPLY[@]} -eq 0 ]] && return
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
}

# Exact lists.
while IFS='|' read -r line want; do
  read -ra words <<<"$line"
  [[ $line == *' ' ]] && words+=("")
  got=$(complete_line "${words[@]}")
  [[ $got == "$want" ]] || fail "[$line] gave [$got], not [$want]"
done <<'CASES'
chartmaker --sc|--scale 
chartmaker --sa|--save 
chartmaker --no|--no-window 
chartmaker --scale |1 2 3 4 5 6 7 8 
chartmaker --data |f.csv sub 
chartmaker --title |
chartmaker --save |sub 
chartmaker --terminal |
chartmaker --version |
CASES

# Lists that hold at least these, and whose every word the program takes.
check_values() {
  local line=$1 option=$2 must=$3
  read -ra words <<<"$line"
  [[ $line == *' ' ]] && words+=("")
  local got
  got=$(complete_line "${words[@]}")
  for w in $must; do
    [[ " $got" == *" $w "* ]] || fail "[$line] gave [$got], without $w"
  done
  [[ -n $option ]] || return
  for w in $got; do
    # Status 2 is the program's usage error: a value it does not take.
    "$program" "${option/VALUE/$w}" --save "$work/saved" </dev/null >/dev/null 2>&1
    [[ $? -ne 2 ]] || fail "[$line] offered $w, which $option refuses"
  done
}
check_values "chartmaker --" "" "--save --format --output= --scale --no-window --terminal --help --version"
check_values "chartmaker --save d --format " "--format=VALUE" "png svg"
check_values "chartmaker --terminal=" "--terminal=VALUE" "sixel kitty cells"

# --format completes the last entry of a list.
got=$(complete_line chartmaker --format png,s)
[[ $got == "png,svg " ]] || fail "[--format png,s] gave [$got]"

# -o offers folders and the files of the formats' extensions, in any case.
for line in "chartmaker -o " "chartmaker --output "; do
  read -ra words <<<"$line"
  got=$(complete_line "${words[@]}" "")
  [[ $got == "D.PNG a.png b.svg sub " ]] || fail "[$line] gave [$got]"
done

exit $failed
