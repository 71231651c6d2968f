#!/usr/bin/env bash
# The Debian package as a user meets it: CPack packages the build folder as it is, lintian passes
# it (no error, no warning), its program carries Debian's hardening, apt-get installs
# the .deb (resolving its dependencies, recommendations left out), the desktop entry's command
# starts the installed program on a private desktop (tests/e2e/env/private_desktop.py: Xvfb,
# openbox, trayer, a session bus of its own) with a fresh home until its window maps and shows the
# capture page, and apt-get removes it again, leaving none of its files.
# Every file that the running program and its helper processes map must come from a package that
# the package's Depends pull in, so it also starts where only those are installed.
#   debian_package.sh <build dir> <desktop id> <work dir>
# Needs root (or sudo without a password); skipped (77) otherwise, and when a fennick package is
# already installed, which it would replace.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$1 id=$2 work=$3

if [ -z "${FENNICK_IN_TEST_SESSION:-}" ]; then
  # The pages are read through the end-to-end suite's DevTools client (puppeteer-core).
  bash "$repo/scripts/install-npm.sh" tests/e2e || exit 1
  exec timeout -k 5 280 /usr/bin/python3 "$repo/tests/e2e/env/private_desktop.py" --tray -- \
    env FENNICK_IN_TEST_SESSION=1 bash "$0" "$@"
fi

sudo=
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "skipped: installing a package needs root or sudo without a password"; exit 77; }
  sudo="sudo -n"
fi
# One package test at a time on a machine: the package is installed system-wide.
exec 9>/tmp/fennick-debian-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' fennick 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a fennick package is installed on this machine; the test would replace and remove it"
  exit 77
fi

rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work"
. "$here/helpers/checks.sh"

apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -qq "$@"; }
installed() { dpkg-query -W -f='${Status}' fennick 2>/dev/null | grep -q 'install ok installed'; }
at_exit() { installed && apt remove fennick >/dev/null 2>&1; }

# --- the package -----------------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL - cpack builds the package"
  exit 1
fi
debs=("$work"/fennick_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL - cpack wrote no fennick_*.deb"; exit 1; }
deb=${debs[0]}
chmod 644 "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "($SECONDS s) packaged"
for lib in libqt6webenginewidgets6 libqt6webenginecore6 libqt6gui6 libsecret-1-0 libcurl4 libspng0; do
  check "Depends holds $lib, found in the program by dpkg-shlibdeps" grep -qE "(^|, )$lib( |,|$)" <<<"$depends"
done
expected=$(printf '%s\n' ./usr/bin/fennick "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
  "./usr/share/icons/hicolor/"{16x16,32x32,128x128,256x256}"/apps/$id.png" ./usr/share/man/man1/fennick.1.gz \
  ./usr/share/doc/fennick/copyright ./usr/share/doc/fennick/changelog.gz | sort)
packed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t --wildcards '*' | grep -v '/$' | sort)
check "the package holds the program, the desktop entry, the metainfo, the icons, the manual page, the copyright and the changelog, nothing else" \
  test "$packed" = "$expected"
[ "$packed" = "$expected" ] || diff <(echo "$expected") <(echo "$packed")
dpkg-deb -x "$deb" "$work/unpacked"
program=$work/unpacked/usr/bin/fennick
check "the packaged program is stripped" bash -c "file '$program' | grep -q ', stripped'"

# Debian's own checks of a package. Info tags are shown and pass; a tag that must be borne goes in
# an override file in the package, with the reason.
lintian --fail-on error,warning --display-info --info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -E '^[EWI]: ' "$work/lintian.log"
check "lintian finds no error and no warning" test "$lintian_status" -eq 0
[ "$lintian_status" -eq 0 ] || cat "$work/lintian.log"

# The hardening of dpkg-buildflags on Debian 12 with bindnow, read from the program's ELF headers
# as hardening-check reads them.
dynamic=$(readelf -dW "$program") headers=$(readelf -lW "$program") symbols=$(readelf --dyn-syms -W "$program")
while IFS=';' read -r what pattern text; do
  check "the program $what" grep -qE "$pattern" <<<"${!text}"
done <<'CASES'
is position independent;FLAGS_1.*Flags:.* PIE;dynamic
binds every symbol at start (BIND_NOW);\(FLAGS\).*BIND_NOW|FLAGS_1.*Flags:.* NOW;dynamic
has read-only relocations (RELRO);^ *GNU_RELRO ;headers
is built with the stack protector; __stack_chk_fail@;symbols
calls the fortified string and memory functions; __[a-z0-9_]+_chk@;symbols
CASES

# --- installed with its dependencies ------------------------------------------------------------
if ! apt install --no-install-recommends "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL - apt-get installs the package"
  exit 1
fi
check "apt-get installs the package" installed
echo "($SECONDS s) installed"
entry=/usr/share/applications/$id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
check "the desktop entry's command is the installed program" \
  test "$(PATH=/usr/bin:/bin command -v "$exec_line")" = /usr/bin/fennick

# --- started from the installed path, to its window ---------------------------------------------
home=$work/home
mkdir -p "$home" "$work/runtime" && chmod 700 "$work/runtime"
port=$((20000 + RANDOM % 20000))
# A fresh user: nothing of the build tree's, the system's PATH only.
env -i DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" HOME="$home" \
  XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port \
  $exec_line >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
children+=($app_pid)
window=
find_window() { window=$(xdotool search --onlyvisible --name '^Fennick$' 2>/dev/null | head -1); [ -n "$window" ]; }
check "the installed program's window maps" wait_for 60 find_window
capture_page() {
  [ "$(timeout 20 node "$repo/tests/e2e/lib/devtools.mjs" "$port" "fennick://localhost/" \
    '!!document.querySelector("textarea.capture-input")')" = true ]
}
check "the window shows the capture page of the embedded front-end" wait_for 60 capture_page
# grep reads the whole tree: with pipefail, one that stopped at its match would let xwininfo die of
# SIGPIPE when the icon stands early in the tree, and the found icon would count as missing.
tray_icon() { xwininfo -root -tree | grep -E '"fennick": \("fennick" "fennick"\)  [0-9]{1,2}x[0-9]{1,2}\+' >/dev/null; }
check "its tray icon appears" wait_for 30 tray_icon
wm_class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\2/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "StartupWMClass ($startup_class) is the window's class ($wm_class)" test -n "$wm_class" -a "$wm_class" = "$startup_class"

# Every mapped file under /usr, /lib or /etc of the program and its helper processes (the
# renderer, the zygotes, the GPU process) and the package that owns it. Fonts are left out: any
# font serves, and the recommended CJK fonts are not required.
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
pids="$app_pid $(descendants "$app_pid")"
mapped=$(for p in $pids; do awk '$6 ~ /^\// { print $6 }' "/proc/$p/maps" 2>/dev/null; done |
  grep -E '^/(usr|lib|etc)/' | grep -vE '^/usr/share/fonts/|^/usr/lib/locale/' | sort -u)
check "the program maps the Qt WebEngine libraries" grep -q 'libQt6WebEngineCore.so' <<<"$mapped"
closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances fennick | sed -n 's/^\([^ <][^ ]*\)$/\1/p; s/^ *|\?[A-Za-z]*Depends: \([^ <]*\)$/\1/p' |
  sed 's/:.*//' | sort -u)
# The owners of all mapped paths in one dpkg call, each path also in the other half of the merged
# /usr (dpkg knows a library by the path its package ships).
other_half() {
  case "$1" in /usr/lib/*|/usr/bin/*|/usr/sbin/*) echo "${1#/usr}" ;; /lib/*|/bin/*|/sbin/*) echo "/usr$1" ;; *) echo "$1" ;; esac
}
declare -A owner
while IFS= read -r line; do
  owner[${line#*: }]=$(sed 's/[:,].*//' <<<"$line")
done < <(while read -r path; do echo "$path"; other_half "$path"; done <<<"$mapped" | sort -u |
  xargs -d '\n' dpkg -S 2>/dev/null | grep -v '^diversion ')
outside=()
while read -r path; do
  [ -n "$path" ] || continue
  package=${owner[$path]:-${owner[$(other_half "$path")]:-}}
  [ -n "$package" ] || continue  # made on this machine (caches), no package's
  [ "$package" = fennick ] || grep -qxF "$package" <<<"$closure" || outside+=("$path ($package)")
done <<<"$mapped"
check "every mapped file comes from the package's dependencies" test ${#outside[@]} -eq 0
for o in "${outside[@]}"; do echo "     outside the dependencies: $o"; done

echo "($SECONDS s) started and looked at"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
check "the program wrote no failure" bash -c "! grep -q '^failed to\|^error while\|^unable to' '$work/app.err'"

# --- removed -----------------------------------------------------------------------------------
apt remove fennick >"$work/remove.log" 2>&1 || cat "$work/remove.log"
check "apt-get removes the package" bash -c "! dpkg-query -W -f='\${Status}' fennick 2>/dev/null | grep -q 'install ok installed'"
left=$(for f in $expected; do [ -e "/${f#./}" ] && echo "/${f#./}"; done)
check "none of its files is left" test -z "$left"
[ -z "$left" ] || echo "$left"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
