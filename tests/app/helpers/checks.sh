# Sourced by the package test: its checks, a poll, and the processes it starts (ended at exit).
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
