#!/usr/bin/env bash
# The terminal is restored on every way out. Each case runs the program on
# a terminal of its own (a tmux pane, under an Xvfb of our own), types the
# typical run, waits until the pie chart's window is up, ends the run one
# way, and compares `stty -a` of the pane with what it showed before:
#   normal     a key in the window, then another
#   closed     the window is closed as a window manager's close button does
#   ctrl-c     Ctrl+C on the terminal during the wait
#   sigterm    SIGTERM during the wait
#   sighup     SIGHUP during the wait
#   eof        Ctrl+D on the terminal during the wait (input ends while it
#              is in no-echo mode), then keys in the window if still running
#   eof-dialog Ctrl+D at the count prompt (status 1, no window)
# The normal case also checks that the wait with a terminal for input uses
# under 50 ms of CPU time in 2 s.
# usage: terminal_restore.sh CHARTMAKER WM_CLOSE
set -uo pipefail
program=$1
wm_close=$2
. "$(dirname "$0")/lib.sh"
need tmux xdotool stty
start_xvfb

sock=chartmaker-hardening-$$
tm() { tmux -L "$sock" "$@"; }
cleanups+=("tmux -L '$sock' kill-server 2>/dev/null")
# Killing a server's last session ends the server, and the next case's
# new-session can reach it while it is exiting ("server exited
# unexpectedly"). An idle session kept for the whole run avoids the race.
tm new-session -d -s keep -x 80 -y 24 'exec sleep 3600' || skip "tmux cannot start a server"

pane_has() { tm capture-pane -p -t "$1" | grep -qF -- "$2"; }
window_up() { xdotool search --onlyvisible --name '^Chart maker$' >/dev/null 2>&1; }
window_gone() { ! window_up; }
type_line() {
  tm send-keys -t "$1" -l -- "$2"
  tm send-keys -t "$1" Enter
}
window_key() {
  local w
  w=$(xdotool search --onlyvisible --name '^Chart maker$' | head -n 1)
  [ -n "$w" ] || return 1
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  xdotool key --clearmodifiers "$1"
}

run_case() {
  local name=$1 s=t-$1
  local status_file=$work/$name.status
  # A plain sh keeps the pane's terminal open after the program ends; its
  # traps are handlers, not "ignore", so the program gets the signals'
  # default dispositions.
  tm new-session -d -s "$s" -x 100 -y 30 -e "DISPLAY=$DISPLAY" \
    sh -c 'trap true INT TERM HUP; "$0"; echo $? >"$1"; exec sleep 600' "$program" "$status_file"
  local tty pane_pid pid
  tty=$(tm display -p -t "$s" '#{pane_tty}')
  pane_pid=$(tm display -p -t "$s" '#{pane_pid}')
  if [ -z "$tty" ] || [ -z "$pane_pid" ]; then
    fail "$name: tmux did not start the session"
    return
  fi
  local before
  before=$(stty -a <"$tty")
  if ! wait_for 20 pane_has "$s" "Title of chart?"; then
    fail "$name: no title prompt"
    tm capture-pane -p -t "$s"
    tm kill-session -t "$s"
    return
  fi
  pid=$(pgrep -P "$pane_pid" | head -n 1)
  type_line "$s" Fruit
  if [ "$name" = eof-dialog ]; then
    wait_for 5 pane_has "$s" "Total no. of values?"
    tm send-keys -t "$s" C-d
  else
    type_line "$s" 3
    type_line "$s" "apple 10"
    type_line "$s" "pear 20"
    type_line "$s" "plum 30"
    if ! wait_for 20 window_up; then
      fail "$name: no window appeared"
      tm capture-pane -p -t "$s"
    fi
    # getch reads without echo, so the terminal is changed during the wait:
    # that is what must be undone on the way out. Echo off also says that
    # the wait has begun.
    echo_off() { stty -a <"$tty" | grep -qw -- -echo; }
    wait_for 10 echo_off || fail "$name: echo is on during the key wait"
    sleep 0.2
    case $name in
      normal)
        local c0 c1 used
        c0=$(cpu_seconds "$pid")
        sleep 2
        c1=$(cpu_seconds "$pid")
        used=$(awk -v a="$c0" -v b="$c1" 'BEGIN {printf "%.4f", b - a}')
        echo "$name: CPU time in a 2 s wait on a terminal: ${used} s (${c1} s in all)"
        awk -v u="$used" 'BEGIN {exit !(u < 0.05)}' || fail "$name: the wait used ${used} s of CPU"
        window_key space
        sleep 0.3
        window_key space ;;
      closed) "$wm_close" "Chart maker" || fail "$name: no window to close" ;;
      ctrl-c) tm send-keys -t "$s" C-c ;;
      sigterm) kill -TERM "$pid" ;;
      sighup) kill -HUP "$pid" ;;
      eof)
        tm send-keys -t "$s" C-d
        if ! wait_for 3 test -s "$status_file"; then
          window_key space
          sleep 0.3
          window_key space
        fi ;;
    esac
  fi
  if ! wait_for 15 test -s "$status_file"; then
    fail "$name: the program did not end"
    kill -KILL "$pid" 2>/dev/null
    wait_for 5 test -s "$status_file"
  fi
  local status after
  status=$(cat "$status_file" 2>/dev/null)
  after=$(stty -a <"$tty")
  echo "$name: exit status ${status:-none}"
  if [ "$before" != "$after" ]; then
    fail "$name: the terminal was not restored"
    diff <(echo "$before" | tr ' ;' '\n\n' | sort) <(echo "$after" | tr ' ;' '\n\n' | sort) |
      grep '^[<>]'
  fi
  case $name in
    normal) [ "$status" = 0 ] || fail "$name: exit status $status, expected 0" ;;
    eof-dialog) [ "$status" = 1 ] || fail "$name: exit status $status, expected 1" ;;
  esac
  wait_for 5 window_gone || fail "$name: the window stayed open"
  tm kill-session -t "$s"
}

for c in normal closed ctrl-c sigterm sighup eof eof-dialog; do
  run_case "$c"
done
finish
