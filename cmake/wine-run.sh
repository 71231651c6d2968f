#!/usr/bin/env bash
# Runs a Windows test executable under wine with the build folder's private prefix. The wine
# server is kept for 30 s after its last client: starting it costs seconds, a test a fraction.
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
"$wineserver" -p30 >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
