#!/usr/bin/env bash
# fennick_shared_facts_header: the header carries the file's values exactly (quotes, backslashes
# and Chinese text included); the step runs when the file changed, and what it did not change in
# the header compiles nothing again; a key or a value it does not know fails the build.
#   shared_facts_header.sh <cmake dir> <work dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/checks.sh"

facts=$work/facts.json bin=$work/bin
# The file with the given name of "auto" and capture width, written anew with a precise time
# (later than anything built before it).
write() {  # <auto's name, JSON-escaped> <capture width> [<comment>] [<more members>]
  cat >"$facts.new" <<JSON
{
  "//": "${3:-facts}",
  "image_files": [{ "extension": "png", "content_type": "image/png" }, { "extension": "jpeg", "content_type": "image/jpeg" }],
  "auto_processor": { "id": "auto", "name": "$1" },
  "none_processor": { "id": "none", "name": "不处理" },
  "hotkey_descriptions": { "show_capture": "呼出窗口" },
  "default_hotkeys": { "show_capture": "Ctrl+Alt+J" },
  "default_tags": ["思想", "方法"],
  "window_sizes": { "capture": { "width": $2, "height": 560 } }${4:-}
}
JSON
  mv "$facts.new" "$facts"
  touch -d "@$(date +%s.%N)" "$facts"
}
build() { cmake --build "$bin" >"$work/build.log" 2>&1; }
ran_step() { grep -q 'Writing common/shared_facts.hpp' "$work/build.log"; }
compiled() { grep -q 'Building CXX' "$work/build.log"; }

write '自动 \"判断\" \\ a;b [c]' 540
cmake -S "$here/shared_facts_fixture" -B "$bin" -G Ninja -DFENNICK_CMAKE_DIR="$cmake_dir" -DFACTS="$facts" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
check "the first build succeeds" build
check "the program shows the file's values" test "$("$bin/show")" = \
  $'png image/png\njpeg image/jpeg\nauto 自动 "判断" \\ a;b [c]\nnone 不处理\nshow_capture 呼出窗口 Ctrl+Alt+J\ntags 思想 方法\n540x560'

write '自动 \"判断\" \\ a;b [c]' 540
check "a build after the same bytes were written anew succeeds" build
check "the step ran" ran_step
check "and compiled nothing" bash -c "! grep -q 'Building CXX' '$work/build.log'"

write '自动 \"判断\" \\ a;b [c]' 540 'another comment'
check "a change that leaves the header as it was builds" build
check "and compiles nothing" bash -c "! grep -q 'Building CXX' '$work/build.log'"

write '自动判断' 600
check "a changed value builds" build
check "and compiles" compiled
check "the program shows the new values" test "$("$bin/show" | sed -n '3p;7p')" = $'auto 自动判断\n600x560'
check "a build with nothing changed does nothing" bash -c "cmake --build '$bin' | grep -q 'no work to do'"

# Each case writes a file the step refuses; the build fails and says why.
while IFS='|' read -r what name width more message; do
  write "$name" "$width" facts "$more"
  check "$what: the build fails" bash -c "! cmake --build '$bin' >'$work/build.log' 2>&1"
  # CMake wraps its messages: compare with the lines joined.
  check "$what: saying so" bash -c 'tr -s " \n" "  " <"$1" | grep -qF "$2"' _ "$work/build.log" "$message"
done <<'CASES'
an unknown key|x|540|, "colour": "red"|unknown key "colour"
a size given as text|x|"540"||window_sizes.capture.width must be a whole number of pixels
a size that is no whole number|x|540.5||window_sizes.capture.width must be a whole number of pixels
a name that is no text|x|540|, "extra_processor": { "id": "x", "name": 7 }|extra_processor.name must be a string
a hotkey description that is no text|x|540|, "hotkey_descriptions": { "quick_append_clipboard": 7 }|hotkey_descriptions.quick_append_clipboard must be a string
a default tag that is no text|x|540|, "default_tags": ["思想", 7]|default_tags.1 must be a string
CASES
write '自动判断' 540
check "the mended file builds again" build

finish
