#!/usr/bin/env bash
# The install rules: `cmake --install` of the build folder into a fresh prefix puts the program,
# the desktop entry, the AppStream metainfo and the icon theme's PNGs where the desktop looks for
# them, the entry and the metainfo pass the desktop's own validators, and entry, icon and metainfo
# name one another.
#   install_layout.sh <build dir> <desktop id> <version> <icon.ico> <work dir>
set -uo pipefail
build=$1 id=$2 version=$3 ico=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
failures=0 passes=0
pass() { echo "ok   - $1"; passes=$((passes + 1)); }
fail() { echo "FAIL - $1"; failures=$((failures + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL - cmake --install"
  exit 1
fi
expected=$(printf '%s\n' bin/fennick "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/"{16x16,32x32,128x128,256x256}"/apps/$id.png" share/man/man1/fennick.1.gz \
  share/doc/fennick/copyright share/doc/fennick/changelog.gz | sort)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
check "the program, the desktop entry, the metainfo, the four icons, the manual page, the copyright and the changelog are installed, nothing else" \
  test "$installed" = "$expected"
[ "$installed" = "$expected" ] || diff <(echo "$expected") <(echo "$installed")
check "the installed program is executable" test -x "$prefix/bin/fennick"

entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
validated=$(desktop-file-validate "$entry" 2>&1)
check "desktop-file-validate passes the entry without a word" test -z "$validated" -a -f "$entry"
[ -z "$validated" ] || echo "$validated"
if appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1; then
  pass "appstreamcli validate passes the metainfo"
else
  fail "appstreamcli validate passes the metainfo"
  cat "$work/appstream.log"
fi

# The manual page as man shows it: groff has nothing to say, and it names the program and its hotkeys.
page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/fennick.1.gz" 2>"$work/man.err")
check "man shows the manual page without a warning" test -n "$page" -a ! -s "$work/man.err"
[ -s "$work/man.err" ] && cat "$work/man.err"
for want in 'fennick - capture text' Ctrl+Alt+J Ctrl+Alt+V settings.json "Fennick $version"; do
  check "the manual page says '$want'" grep -qF -- "$want" <<<"$page"
done

key() { sed -n "s/^$1=//p" "$entry"; }
# The table: key, the value it must have.
while IFS='|' read -r k want; do
  check "the entry's $k is '$want'" test "$(key "$k")" = "$want"
done <<EOF
Type|Application
Exec|fennick
Icon|$id
Categories|Utility;
StartupWMClass|fennick
Terminal|false
EOF
for k in Name 'Name[zh_CN]' Comment 'Comment[zh_CN]'; do
  check "the entry has $k" test -n "$(key "$(sed 's/[][]/\\&/g' <<<"$k")")"
done
check "the Chinese name is in Chinese" bash -c "sed -n 's/^Name\[zh_CN\]=//p' '$entry' | grep -qP '\p{Han}'"

check "the metainfo's id is the desktop id" grep -qF "<id>$id</id>" "$metainfo"
check "the metainfo launches the desktop entry" grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "the metainfo's newest release is the project version $version" \
  bash -c "grep -m1 '<release ' '$metainfo' | grep -qF 'version=\"$version\"'"

# Each icon is a PNG of its folder's size; the 256 px one is the icon group's PNG image itself.
for size in 16 32 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  check "the ${size} px icon is a ${size} x ${size} PNG" bash -c "file '$png' | grep -qF 'PNG image data, $size x $size,'"
done
python3 - "$ico" "$prefix/share/icons/hicolor/256x256/apps/$id.png" <<'PY' && pass "the 256 px icon is icon.ico's 256 px image" || fail "the 256 px icon is icon.ico's 256 px image"
import struct, sys
ico = open(sys.argv[1], "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
for i in range(count):
    w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
    if w == 0 and h == 0:
        sys.exit(0 if ico[offset:offset + size] == open(sys.argv[2], "rb").read() else 1)
sys.exit(1)
PY

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
