#!/usr/bin/env bash
# Compiles the executable's resources with the MinGW resource compiler and checks what they carry:
# the manifest, the icon group 32512 and the project version.
#   check_windows_resources.sh RESOURCES GENERATED_INCLUDE VERSION OUT
set -euo pipefail
src=$1 generated=$2 version=$3 out=$4
IFS=. read -r major minor patch <<<"$version"
mkdir -p "$out"
windres=x86_64-w64-mingw32-windres
# The resource file includes only the configured version header, so the host preprocessor serves.
(cd "$src" && $windres --preprocessor=cpp -I. -I"$generated" fennick.rc -O coff -o "$out/fennick.res.o")
(cd "$src" && $windres --preprocessor=cpp -I. -I"$generated" fennick.rc -O res -o "$out/fennick.res")
$windres -i "$out/fennick.res" -O rc -o "$out/decompiled.rc"
grep -q '^32512 14 ' "$out/decompiled.rc" || { echo "no icon group 32512"; exit 1; }
grep -q '^1 24 ' "$out/decompiled.rc" || { echo "no manifest"; exit 1; }
for kind in FILEVERSION PRODUCTVERSION; do
  grep -q "^ *$kind $major, $minor, $patch, 0\$" "$out/decompiled.rc" || { echo "$kind is not $version.0"; exit 1; }
done
for key in FileVersion ProductVersion; do
  grep -q "VALUE \"$key\", \"$version\"" "$out/decompiled.rc" || { echo "$key text is not $version"; exit 1; }
done
grep -q 'VALUE "ProductName", "Fennick"' "$out/decompiled.rc" || { echo "product name missing"; exit 1; }
[ "$(grep -c ' 3 /\* RT_ICON \*/' "$out/decompiled.rc")" = 4 ] || { echo "the icon group must hold four images"; exit 1; }
echo "resources ok"
