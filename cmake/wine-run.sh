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
exec /usr/lib/wine/wine64 "$@"
