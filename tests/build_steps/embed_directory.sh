#!/usr/bin/env bash
# fennick_embed_directory: a rebuild of the embedded folder that writes the same bytes with new
# times neither embeds nor links again; a changed, added or removed file is embedded at the next
# build.
#   embed_directory.sh <cmake dir> <work dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work/site/sub"
source "$(dirname "$0")/checks.sh"

site=$work/site bin=$work/bin
echo one >"$site/a.txt"
echo two >"$site/sub/b.txt"
build() { cmake --build "$bin" >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }; }
linked() { grep -q 'Linking' "$work/build.log"; }
shown() { "$bin/show" a.txt sub/b.txt c.txt; }

cmake -S "$here/embed_fixture" -B "$bin" -G Ninja -DFENNICK_CMAKE_DIR="$cmake_dir" -DSITE="$site" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
check "the first build embeds the files" build
check "the program shows them" test "$(shown)" = $'a.txt=one\nsub/b.txt=two\nc.txt missing'

rewrite "$site/a.txt" one
rewrite "$site/sub/b.txt" two
check "a rebuild after the same bytes were written anew succeeds" build
check "the copying step ran" grep -q 'Copying the changed files' "$work/build.log"
check "and links nothing" bash -c "! grep -q Linking '$work/build.log'"
check "nor runs rcc" bash -c "! grep -q 'Running rcc' '$work/build.log'"

rewrite "$site/sub/b.txt" three
check "a changed file is built" build
check "and linked" linked
check "the program shows the new bytes" test "$(shown)" = $'a.txt=one\nsub/b.txt=three\nc.txt missing'

check "a build with nothing changed does nothing" bash -c "cmake --build '$bin' | grep -q 'no work to do'"

rm "$site/sub/b.txt"
rewrite "$site/c.txt" four
check "a removed and an added file are built" build
check "the program has the added file and not the removed one" \
  test "$(shown)" = $'a.txt=one\nsub/b.txt missing\nc.txt=four'
check "the removed file's copy is gone" test ! -e "$bin/site/sub/b.txt"

finish
