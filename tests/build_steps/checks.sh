# The tally of a build-step test, sourced by each: `check <name> <command...>` passes when the
# command succeeds, `pass`/`fail` record one outcome, `finish` prints the tally and fails when a
# check failed.
failures=0 passes=0
pass() { echo "ok   - $1"; passes=$((passes + 1)); }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }
finish() { echo "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; }
