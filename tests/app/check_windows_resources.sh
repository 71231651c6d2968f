#!/usr/bin/env bash
# Compiles the executable's resources with the MinGW resource compiler and checks what they carry:
# the manifest, the icon group 32512 and the version 0.1.0.
set -euo pipefail
src=$1 out=$2
mkdir -p "$out"
windres=x86_64-w64-mingw32-windres
# The resource file includes no headers, so the host preprocessor serves.
(cd "$src" && $windres --preprocessor=cpp -I. fennick.rc -O coff -o "$out/fennick.res.o")
(cd "$src" && $windres --preprocessor=cpp -I. fennick.rc -O res -o "$out/fennick.res")
$windres -i "$out/fennick.res" -O rc -o "$out/decompiled.rc"
grep -q '^32512 14 ' "$out/decompiled.rc" || { echo "no icon group 32512"; exit 1; }
grep -q '^1 24 ' "$out/decompiled.rc" || { echo "no manifest"; exit 1; }
grep -q 'FILEVERSION 0, 1, 0, 0' "$out/decompiled.rc" || { echo "file version is not 0.1.0.0"; exit 1; }
grep -q 'VALUE "ProductVersion", "0.1.0"' "$out/decompiled.rc" || { echo "product version text missing"; exit 1; }
grep -q 'VALUE "ProductName", "Fennick"' "$out/decompiled.rc" || { echo "product name missing"; exit 1; }
[ "$(grep -c ' 3 /\* RT_ICON \*/' "$out/decompiled.rc")" = 4 ] || { echo "the icon group must hold four images"; exit 1; }
echo "resources ok"
