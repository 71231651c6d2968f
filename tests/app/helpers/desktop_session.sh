# Sourced by the desktop tests: their checks, a poll, the processes they start (ended at exit), and
# a private X desktop (Xvfb with openbox, and trayer for a tray).
failures=0 passes=0
pass() { echo "ok   - $1"; passes=$((passes + 1)); }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

# Polls a command until it succeeds or the seconds run out.
wait_for() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Every process in children is ended at exit; a test adds more to do in a function at_exit.
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if declare -F at_exit >/dev/null; then at_exit; fi
}
trap cleanup EXIT

# Xvfb on a display it chooses itself (so parallel runs never share one), with openbox; exports
# DISPLAY. Usage: start_x_desktop <work dir>
start_x_desktop() {
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$1/display" >"$1/xvfb.log" 2>&1 &
  children+=($!)
  wait_for 10 test -s "$1/display" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=:$(cat "$1/display")
  wait_for 10 xdpyinfo || { echo "Xvfb did not answer"; exit 1; }
  openbox >"$1/openbox.log" 2>&1 &
  children+=($!)
}

# A tray in the top right corner; sets trayer_pid. Usage: start_trayer <work dir>
start_trayer() {
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 >"$1/trayer.log" 2>&1 &
  trayer_pid=$!
  children+=($trayer_pid)
  wait_for 10 bash -c 'xwininfo -root -tree | grep -q "\"panel\": (\"panel\" \"trayer\")"'
}
