#!/usr/bin/env bash
# The key wait blocks on events: with the pie chart's window open and the
# typical run piped in (so standard input has ended), the program may use
# under 50 ms of CPU time in 2 s. A polling or sleeping loop, or one that
# spins on the ended input, uses far more.   usage: idle_wait.sh CHARTMAKER
set -uo pipefail
program=$1
. "$(dirname "$0")/lib.sh"
need xdotool
start_xvfb

printf 'Fruit\n3\napple 10\npear 20\nplum 30\n' >"$work/typical.txt"
"$program" <"$work/typical.txt" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
cleanups+=("kill -KILL $pid 2>/dev/null")

if ! wait_for 20 xdotool search --onlyvisible --name 'Chart maker$' >/dev/null 2>&1; then
  fail "no window appeared"
  cat "$work/err.txt"
  finish
fi
sleep 0.5  # let start-up work settle
before=$(cpu_seconds "$pid")
sleep 2
after=$(cpu_seconds "$pid")
used=$(awk -v a="$before" -v b="$after" 'BEGIN {printf "%.4f", b - a}')
echo "CPU time in a 2 s key wait: ${used} s"
kill -0 "$pid" 2>/dev/null || fail "the program ended during the wait"
awk -v u="$used" 'BEGIN {exit !(u < 0.05)}' || fail "the wait used ${used} s of CPU time (limit 0.05 s)"
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
finish
