#!/usr/bin/env bash
# The terminal is restored on every way out, and keys and signals behave
# as with any well-behaved terminal program. Each case runs the program on
# a terminal of its own (a tmux pane, under an Xvfb of our own), types the
# typical run, waits until the pie chart's window is up, ends the run one
# way, and compares `stty -a` of the pane with what it showed before, and
# the exit status the shell saw with the one in the table at the end:
#   normal      a key in the window, then another
#   closed      the window is closed as a window manager's close button does
#   closed-save-failed  the same after pie.png could not be saved (status 1)
#   ctrl-c      Ctrl+C on the terminal during the wait
#   sigterm     SIGTERM during the wait
#   sighup      SIGHUP during the wait
#   sigquit     Ctrl+\ on the terminal during the wait
#   eof         Ctrl+D on the terminal during the wait (input ends while it
#               is in no-echo mode), then keys in the window if still running
#   eof-dialog  Ctrl+D at the count prompt (status 1, no window)
#   eacute      é typed on the terminal (two bytes of UTF-8) is one key: it
#               ends the pie chart's wait only, and the bar chart waits on
#   loop-ctrl-c in `bash -c 'for i in 1 2; do chartmaker; done'`, Ctrl+C on
#               the terminal stops the loop (the program dies of SIGINT)
#   loop-window-ctrl-c  the same with Ctrl+C in the window
#   loop-file-window-ctrl-c  the same with the answers read from a file
#               (standard input is no terminal), Ctrl+C in the window
# Under an interactive bash with job control, the run in a ( ) job:
#   bg-sigterm  Ctrl+Z, bg, a job in front that sets -icanon -echo, then
#               SIGTERM to the background program: the settings of the job
#               in front stay as they are
#   bg-fg       Ctrl+Z, bg, a key in the window (the bar chart's wait
#               begins in the background), fg: the wait takes the terminal
#               at the first line typed there (q, Enter), the key ends it,
#               and the shell runs nothing typed; in the terminal
#               (bg-fg@terminal) fg brings the chart back by itself, and q
#               and Enter then end one chart each
# The normal case also checks that the wait with a terminal for input uses
# under 50 ms of CPU time in 2 s.
# Then the charts in the pane itself (an empty DISPLAY, so no window can
# open and the program shows them in the terminal), keys typed into the
# pane, for the cases that need no window (name@terminal): normal, ctrl-c,
# sigterm, sighup, sigquit, eof (there Ctrl+D is a key like any other),
# eof-dialog, eacute, loop-ctrl-c, bg-sigterm, bg-fg, and
#   bg-stopped-fg  Ctrl+Z, then fg: the charts take the screen again and two
#               keys end them
#   gone        the pane (the terminal) goes away during the wait
# There the main screen and the cursor must be back too, with the dialogue
# on it (and while stopped by Ctrl+Z), and the normal wait must not wake at
# all in 3 s.
# usage: terminal_restore.sh CHARTMAKER WM_CLOSE [CASE[@terminal]...]
set -uo pipefail
program=$1
wm_close=$2
. "$(dirname "$0")/lib.sh"
need tmux xdotool stty bash
start_xvfb

sock=chartmaker-hardening-$$
tm() { tmux -L "$sock" "$@"; }
cleanups+=("tmux -L '$sock' kill-server 2>/dev/null")
# Killing a server's last session ends the server, and the next case's
# new-session can reach it while it is exiting ("server exited
# unexpectedly"). An idle session kept for the whole run avoids the race.
tm new-session -d -s keep -x 80 -y 24 'exec sleep 3600' || skip "tmux cannot start a server"

pane_has() { tm capture-pane -p -t "$1" | grep -qF -- "$2"; }
window_up() { xdotool search --onlyvisible --name 'Chart maker$' >/dev/null 2>&1; }
window_gone() { ! window_up; }
type_line() {
  tm send-keys -t "$1" -l -- "$2"
  tm send-keys -t "$1" Enter
}
window_key() {
  local w
  w=$(xdotool search --onlyvisible --name 'Chart maker$' | head -n 1)
  [ -n "$w" ] || return 1
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  xdotool key --clearmodifiers "$1"
}

# The exit status each case ends with, as the shell sees it.
expected_status() {
  case $1 in
    normal | closed | eof | eacute | bg-fg | bg-stopped-fg) echo 0 ;;
    closed-save-failed | eof-dialog) echo 1 ;;
    ctrl-c | loop-ctrl-c | loop-window-ctrl-c | loop-file-window-ctrl-c) echo 130 ;;
    sigterm | bg-sigterm) echo 143 ;;
    sighup) echo 129 ;;
    sigquit) echo 131 ;;
  esac
}

# The program's process among the descendants of a pane's shell.
program_pid() {
  local parent=$1 child
  for _ in 1 2 3 4; do
    child=$(ps -o pid= --ppid "$parent" | head -n 1 | tr -d ' ')
    [ -n "$child" ] || return 1
    if [ "$(ps -o comm= -p "$child")" = "$(basename "$program")" ]; then
      echo "$child"
      return 0
    fi
    parent=$child
  done
  return 1
}

process_state() { ps -o stat= -p "$1" 2>/dev/null | cut -c1; }
# Voluntary context switches of a process: each one is a wake-up after
# sleeping.
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/status 2>/dev/null; }
alternate_screen() { [ "$(tm display -p -t "$1" '#{alternate_on}')" = 1 ]; }

run_case() {
  local name=${1%@*} screen=window
  [ "$1" != "$name" ] && screen=${1#*@}
  local s=t-$name-$screen
  local status_file=$work/$name-$screen.status save=$work/$name-$screen.charts
  # The program's DISPLAY: empty for the terminal screen.
  local display=$DISPLAY
  [ "$screen" = terminal ] && display=
  local args=()
  case $name in
    closed-save-failed)
      mkdir -p "$save/pie.png"  # a folder where the chart should go
      args=(--save "$save") ;;
    eacute) args=(--save "$save") ;;
  esac
  # A plain sh keeps the pane's terminal open after the program ends; its
  # traps are handlers, not "ignore", so the program gets the signals'
  # default dispositions. Core dumps (SIGQUIT) are left out.
  local job_control=false
  case $name in
    loop-file-*)
      printf 'Fruit\n3\napple 10\npear 20\nplum 30\n' >"$work/$name.data"
      tm new-session -d -s "$s" -x 100 -y 30 -e "DISPLAY=$display" \
        sh -c 'trap true INT TERM HUP QUIT; ulimit -c 0
               bash -c '\''for i in 1 2; do "$0" <"$1"; done'\'' "$0" "$2"; echo $? >"$1"
               exec sleep 600' \
        "$program" "$status_file" "$work/$name.data" ;;
    loop-*)
      tm new-session -d -s "$s" -x 100 -y 30 -e "DISPLAY=$display" \
        sh -c 'trap true INT TERM HUP QUIT; ulimit -c 0
               bash -c '\''for i in 1 2; do "$0"; done'\'' "$0"; echo $? >"$1"; exec sleep 600' \
        "$program" "$status_file" ;;
    bg-*)
      job_control=true
      tm new-session -d -s "$s" -x 100 -y 30 -e "DISPLAY=$display" -e "PS1=$ " \
        bash --norc --noprofile -i ;;
    *)
      tm new-session -d -s "$s" -x 100 -y 30 -e "DISPLAY=$display" \
        sh -c 'trap true INT TERM HUP QUIT; ulimit -c 0
               p=$0 f=$1; shift; "$p" "$@"; echo $? >"$f"; exec sleep 600' \
        "$program" "$status_file" "${args[@]}" ;;
  esac
  local tty pane_pid pid
  tty=$(tm display -p -t "$s" '#{pane_tty}')
  pane_pid=$(tm display -p -t "$s" '#{pane_pid}')
  if [ -z "$tty" ] || [ -z "$pane_pid" ]; then
    fail "$name: tmux did not start the session"
    return
  fi
  local before
  if $job_control; then
    # Compared at the shell's prompt, where its line editor has its own modes.
    wait_for 10 pane_has "$s" '$' || fail "$name: no shell prompt"
    sleep 0.3
    before=$(stty -a <"$tty")
    type_line "$s" "( '$program'; echo \$? >'$status_file' )"
  else
    before=$(stty -a <"$tty")
  fi
  if ! wait_for 20 pane_has "$s" "Title of chart?"; then
    fail "$name: no title prompt"
    tm capture-pane -p -t "$s"
    tm kill-session -t "$s"
    return
  fi
  pid=$(program_pid "$pane_pid")
  [[ $name == loop-file-* ]] || type_line "$s" Fruit
  if [ "$name" = eof-dialog ]; then
    wait_for 5 pane_has "$s" "Total no. of values?"
    tm send-keys -t "$s" C-d
  elif [[ $name == loop-file-* ]]; then
    wait_for 20 window_up || fail "$name: no window appeared"
    sleep 0.2
    window_key ctrl+c
  else
    type_line "$s" 3
    type_line "$s" "apple 10"
    type_line "$s" "pear 20"
    type_line "$s" "plum 30"
    if [ "$screen" = terminal ]; then
      if ! wait_for 20 alternate_screen "$s"; then
        fail "$name@$screen: the charts did not take the alternate screen"
        tm capture-pane -p -t "$s"
      fi
    elif ! wait_for 20 window_up; then
      fail "$name: no window appeared"
      tm capture-pane -p -t "$s"
    fi
    # A key where the charts are.
    key() {
      if [ "$screen" = terminal ]; then tm send-keys -t "$s" "$1"; else window_key "$1"; fi
    }
    # getch reads without echo, so the terminal is changed during the wait:
    # that is what must be undone on the way out. Echo off also says that
    # the wait has begun.
    echo_off() { stty -a <"$tty" | grep -qw -- -echo; }
    echo_on() { stty -a <"$tty" | grep -qw -- echo; }
    wait_for 10 echo_off || fail "$name: echo is on during the key wait"
    sleep 0.2
    case $name in
      normal)
        if [ "$screen" = terminal ]; then
          local w0 w1
          w0=$(wakeups "$pid")
          sleep 3
          w1=$(wakeups "$pid")
          echo "$name@$screen: wake-ups in a 3 s wait: $((w1 - w0))"
          [ "$w1" = "$w0" ] || fail "$name@$screen: the wait woke $((w1 - w0)) times in 3 s"
        fi
        local c0 c1 used
        c0=$(cpu_seconds "$pid")
        sleep 2
        c1=$(cpu_seconds "$pid")
        used=$(awk -v a="$c0" -v b="$c1" 'BEGIN {printf "%.4f", b - a}')
        echo "$name: CPU time in a 2 s wait on a terminal: ${used} s (${c1} s in all)"
        awk -v u="$used" 'BEGIN {exit !(u < 0.05)}' || fail "$name: the wait used ${used} s of CPU"
        key space
        sleep 0.3
        key space ;;
      closed | closed-save-failed) "$wm_close" "Chart maker" || fail "$name: no window to close" ;;
      ctrl-c | loop-ctrl-c) tm send-keys -t "$s" C-c ;;
      loop-window-ctrl-c) window_key ctrl+c ;;
      sigterm) kill -TERM "$pid" ;;
      sighup) kill -HUP "$pid" ;;
      sigquit) tm send-keys -t "$s" 'C-\' ;;
      eof)
        tm send-keys -t "$s" C-d
        if ! wait_for 3 test -s "$status_file"; then
          key space
          sleep 0.3
          key space
        fi ;;
      gone)
        tm kill-session -t "$s"
        if wait_for 10 eval "! kill -0 $pid 2>/dev/null"; then
          echo "$name@$screen: the program ended"
        else
          fail "$name@$screen: the program outlived its terminal"
          kill -KILL "$pid" 2>/dev/null
        fi
        return ;;
      eacute)
        tm send-keys -t "$s" -l é
        wait_for 10 test -s "$save/bar.png" || fail "$name: é did not end the pie chart's wait"
        sleep 0.5
        if [ -s "$status_file" ]; then
          fail "$name: é ended the bar chart's wait too"
        else
          wait_for 5 echo_off || fail "$name: echo is on during the bar chart's wait"
          tm send-keys -t "$s" -l x
        fi ;;
      bg-*)
        tm send-keys -t "$s" C-z
        wait_for 5 eval '[ "$(process_state "$pid")" = T ]' || fail "$name: Ctrl+Z did not stop it"
        if [ "$screen" = terminal ]; then
          # tmux may read the bytes written before the stop a moment later.
          main_screen() { [ "$(tm display -p -t "$s" '#{alternate_on}#{cursor_flag}')" = 01 ]; }
          wait_for 5 main_screen ||
            fail "$name@$screen: stopped, but the shell has no main screen and cursor ($(tm display -p -t "$s" "#{alternate_on}#{cursor_flag}"))"
        fi
        if [ "$name" = bg-stopped-fg ]; then
          # Straight back to the front: the charts take the screen again.
          type_line "$s" fg
          if [ "$screen" = terminal ]; then
            wait_for 5 alternate_screen "$s" || fail "$name@$screen: fg did not bring the charts back"
          fi
          wait_for 5 echo_off || fail "$name: echo is on after fg"
          key space
          sleep 0.3
          key space
          wait_for 10 test -s "$status_file"
        else
        type_line "$s" bg
        wait_for 5 eval '[ "$(process_state "$pid")" != T ]' || fail "$name: bg did not continue it"
        if [ "$name" = bg-sigterm ]; then
          type_line "$s" "stty -icanon -echo; sleep 600"
          sleep 0.5
          local front
          front=$(stty -a <"$tty")
          kill -TERM "$pid"
          wait_for 15 test -s "$status_file"
          sleep 0.2
          [ "$(stty -a <"$tty")" = "$front" ] ||
            fail "$name: the background program changed the settings of the job in front"
          tm send-keys -t "$s" C-c
        else
          window_key space
          sleep 0.5
          if [ -s "$status_file" ]; then
            fail "$name: the program ended in the background"
          elif [ "$screen" = terminal ]; then
            # fg sends no signal to a job that runs: the wait finds itself
            # in front by looking, takes the screen again and redraws, and
            # the keys typed then count one each.
            type_line "$s" fg
            wait_for 5 alternate_screen "$s" || fail "$name@$screen: fg did not bring the charts back"
            wait_for 5 echo_off || fail "$name@$screen: echo is on after fg"
            tm send-keys -t "$s" -l q
            sleep 0.5
            [ ! -s "$status_file" ] || fail "$name@$screen: one key ended both charts"
            tm send-keys -t "$s" Enter
            wait_for 5 test -s "$status_file" || fail "$name@$screen: the second key did not end the wait"
            sleep 0.3
            ! pane_has "$s" "command not found" || fail "$name: the shell ran what was typed"
          else
            type_line "$s" fg
            sleep 0.3
            # The terminal is in line mode until the wait takes it: the
            # line sends the key, and the wait takes both.
            type_line "$s" q
            wait_for 5 test -s "$status_file" || fail "$name: a key on the terminal did not end the wait"
            sleep 0.3
            ! pane_has "$s" "command not found" || fail "$name: the shell ran what was typed"
          fi
        fi
        fi ;;
    esac
  fi
  if ! wait_for 15 test -s "$status_file"; then
    fail "$name: the program did not end"
    kill -KILL "$pid" 2>/dev/null
    # And a later run of a loop that went on, so that it takes no keys of
    # the next case.
    local later
    later=$(program_pid "$pane_pid") && kill -KILL "$later" 2>/dev/null
    wait_for 5 test -s "$status_file"
  fi
  local status after want
  status=$(cat "$status_file" 2>/dev/null)
  if $job_control; then wait_for 5 pane_has "$s" '$ '; sleep 0.3; fi
  after=$(stty -a <"$tty")
  want=$(expected_status "$name")
  echo "$name@$screen: exit status ${status:-none}"
  if [ "$screen" = terminal ]; then
    local flags
    flags=$(tm display -p -t "$s" '#{alternate_on}#{cursor_flag}')
    [ "$flags" = 01 ] || fail "$name@$screen: main screen and cursor not back (alternate, cursor: $flags)"
    pane_has "$s" "Title of chart?" || fail "$name@$screen: the dialogue is not on the screen"
  fi
  if [ "$before" != "$after" ]; then
    fail "$name: the terminal was not restored"
    diff <(echo "$before" | tr ' ;' '\n\n' | sort) <(echo "$after" | tr ' ;' '\n\n' | sort) |
      grep '^[<>]'
  fi
  [ "$status" = "$want" ] || fail "$name: exit status ${status:-none}, expected $want"
  case $name in
    loop-*)
      [ "$(tm capture-pane -p -t "$s" | grep -c 'Title of chart?')" = 1 ] ||
        fail "$name: the loop went on to a second run" ;;
  esac
  wait_for 5 window_gone || fail "$name: the window stayed open"
  tm kill-session -t "$s"
}

cases=(normal closed closed-save-failed ctrl-c sigterm sighup sigquit eof eof-dialog eacute
       loop-ctrl-c loop-window-ctrl-c loop-file-window-ctrl-c bg-sigterm bg-fg)
for c in normal ctrl-c sigterm sighup sigquit eof eof-dialog eacute loop-ctrl-c bg-sigterm bg-fg \
  bg-stopped-fg gone; do
  cases+=("$c@terminal")
done
[ $# -gt 2 ] && cases=("${@:3}")  # a few by name, when looking into one
for c in "${cases[@]}"; do
  run_case "$c"
done
finish
