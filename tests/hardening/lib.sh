# Shared by the hardening scripts: a scratch folder, an Xvfb of our own, and
# failure reporting. Source it; it sets $work and installs the cleanup.
work=$(mktemp -d /tmp/chartmaker-hardening.XXXXXX)
xvfb_pid=
cleanups=()
failures=0

cleanup() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  if [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; then
    # Xvfb now and then misses a SIGTERM while idle: kill it after a while.
    # Away from our output, so that its sleep, left behind when Xvfb ends
    # in time, does not keep ctest waiting for the test's output to close.
    (sleep 3; kill -KILL "$xvfb_pid" 2>/dev/null) >/dev/null 2>&1 &
    local watch=$!
    wait "$xvfb_pid" 2>/dev/null
    kill "$watch" 2>/dev/null
    wait "$watch" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { local t; for t in "$@"; do command -v "$t" >/dev/null || skip "$t is not installed"; done; }

# Starts Xvfb on a display number it picks itself and exports DISPLAY.
# -noreset: by default the server resets when its last client leaves (an
# xdotool look ending), and a reset turns away the connection of a program
# starting just then: "cannot open a window", and no window appears.
start_xvfb() {
  need Xvfb
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || skip "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# CPU seconds used so far by every thread of a process.
cpu_seconds() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.6f", ns / 1e9}'
}

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local limit=$1 i
  shift
  for i in $(seq $((limit * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
