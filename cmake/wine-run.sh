#!/usr/bin/env bash
# Runs a Windows test executable under wine with the build folder's private prefix. The wine
# server is kept for 30 s after its last client: starting it costs seconds, a test a fraction.
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
# A fresh server: its background services are started apart from this run's output, which they
# would otherwise keep open as long as they live (CTest reads a test's output to its end).
if "$wineserver" -p30 >/dev/null 2>&1; then
  /usr/lib/wine/wine64 wineboot.exe </dev/null >/dev/null 2>&1 || true
fi
# Now and then wine ends at start-up before the program has run (no output at all, a failing
# status); a test program always writes something, so such a run is started once more.
out=$(mktemp) err=$(mktemp)
trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  status=0
  /usr/lib/wine/wine64 "$@" >"$out" 2>"$err" </dev/null || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then break; fi
  echo "wine-run: wine ended with status $status before $1 wrote anything; running it again" >&2
done
exit "$status"
