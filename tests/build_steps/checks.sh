# The tally of a build-step test, sourced by each: `check <name> <command...>` passes when the
# command succeeds, `pass`/`fail` record one outcome, `finish` prints the tally and fails when a
# check failed. `rewrite <file> <content>` writes a file anew, stamped with the precise time, later
# than anything built before it (the files' own times come from a coarser clock).
failures=0 passes=0
pass() { echo "ok   - $1"; passes=$((passes + 1)); }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }
finish() { echo "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; }
rewrite() {
  printf '%s\n' "$2" >"$1.new" && mv "$1.new" "$1"
  touch -d "@$(date +%s.%N)" "$1"
}
