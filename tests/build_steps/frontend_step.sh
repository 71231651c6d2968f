#!/usr/bin/env bash
# The front-end as a step of the build (fennick_frontend_build), on a stand-in front-end whose build
# names its script after its content, as the real one does: a changed page reaches the program in
# the one build, new names included; a build with nothing changed does nothing; a time alone that
# changed builds and links nothing; a new source, a changed shared fact, or a build that is gone
# builds again; a failing front-end build fails the build with its own output.
#   frontend_step.sh <cmake dir> <work dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work/site/src" "$work/site/static" "$work/site/node_modules" "$work/src/common"
source "$here/checks.sh"

site=$work/site bin=$work/bin
cat >"$site/package.json" <<'JSON'
{ "name": "stand-in", "private": true, "scripts": { "build": "node build.mjs" } }
JSON
# Its packages count as installed: the lock as the installer leaves it.
echo '{ "lockfileVersion": 3 }' >"$site/package-lock.json"
cp "$site/package-lock.json" "$site/node_modules/.fennick-lock"
cat >"$site/build.mjs" <<'JS'
import crypto from 'node:crypto';
import fs from 'node:fs';
if (fs.existsSync('src/broken')) { console.error('error: src/broken does not compile'); process.exit(1); }
const page = fs.readFileSync('src/page.html', 'utf8');
const hash = crypto.createHash('sha256').update(page).digest('hex').slice(0, 8);
fs.rmSync('build', { recursive: true, force: true });
fs.mkdirSync('build/_app', { recursive: true });
fs.writeFileSync('build/index.html', page);
fs.writeFileSync(`build/_app/start-${hash}.js`, `show(${JSON.stringify(page.trim())})`);
fs.copyFileSync('static/icon.txt', 'build/icon.txt');
fs.appendFileSync('../runs', 'x');
JS
echo '<p>one</p>' >"$site/src/page.html"
echo 'icon' >"$site/static/icon.txt"
echo '{ "one": 1 }' >"$work/src/common/shared_facts.json"

runs() { wc -c <"$work/runs" 2>/dev/null || echo 0; }
build() { cmake --build "$bin" >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }; }
idle() { cmake --build "$bin" 2>&1 | tee "$work/build.log" | grep -q '^ninja: no work to do'; }
# What the program embeds and what the front-end build wrote: the same files, the same bytes.
shown() { "$bin/show"; }
built() { (cd "$site/build" && find . -type f | sed 's|^\./||' | sort | while read -r f; do echo "$f=$(cat "$f")"; done); }
embeds_the_build() { [ "$(shown)" = "$(built)" ] && shown | grep -q "$1"; }

cmake -S "$here/embed_fixture" -B "$bin" -G Ninja -DFENNICK_CMAKE_DIR="$cmake_dir" -DFRONTEND="$site" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
check "the first build builds the front-end" build
check "once" test "$(runs)" = 1
check "and the program embeds its build" embeds_the_build 'index.html=<p>one</p>'
check "a build with nothing changed does nothing" idle

rewrite "$site/src/page.html" '<p>two</p>'
check "a build after a page changed succeeds" build
check "building the front-end" test "$(runs)" = 2
check "and the program embeds the new build, its new names included" embeds_the_build 'start-.*=show("<p>two</p>")'
check "the old names are gone" bash -c "! '$bin/show' | grep -q one"
check "a build with nothing changed after it does nothing" idle

touch -d "@$(date +%s.%N)" "$site/src/page.html" "$site/package.json"
check "a build after only a time changed succeeds" build
check "without building the front-end" test "$(runs)" = 2
check "or linking" bash -c "! grep -q Linking '$work/build.log'"

while IFS='|' read -r what change; do
  before=$(runs)
  eval "$change"
  check "$what: the build succeeds" build
  check "$what: it builds the front-end" test "$(runs)" = $((before + 1))
  check "$what: the program embeds it" embeds_the_build 'index.html='
done <<'CASES'
a static file changed|rewrite "$site/static/icon.txt" 'icon 2'
a new source file|rewrite "$site/src/new.ts" 'x'
a fact shared with the native side changed|rewrite "$work/src/common/shared_facts.json" '{ "one": 2 }'
the front-end build removed|rm -rf "$site/build"
CASES

rewrite "$site/src/broken" ''
check "a failing front-end build fails the build" bash -c "! cmake --build '$bin' >'$work/build.log' 2>&1"
check "with the front-end build's own output" grep -q 'error: src/broken does not compile' "$work/build.log"
rm "$site/src/broken"
check "the next build builds it" build
check "and embeds it" embeds_the_build 'index.html=<p>two</p>'

finish
