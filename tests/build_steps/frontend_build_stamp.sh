#!/usr/bin/env bash
# scripts/build-frontend.sh on a small stand-in front-end whose build counts its runs and talks a
# lot: it builds when an input's bytes changed or the build is missing, not when a time alone
# changed, and it is silent unless the build fails, when it shows the build's output.
#   frontend_build_stamp.sh <scripts dir> <work dir>
set -uo pipefail
scripts=$1 work=$2
rm -rf "$work" && mkdir -p "$work/site/src" "$work/site/static" "$work/site/node_modules" "$work/src/common"
source "$(dirname "$0")/checks.sh"

site=$work/site
cat >"$site/package.json" <<'JSON'
{ "name": "stand-in", "private": true, "scripts": { "build": "node build.mjs" } }
JSON
cat >"$site/build.mjs" <<'JS'
import fs from 'node:fs';
console.log('vite v0.0.0 building for production...\n  build/index.html  0.5 kB | 12 ms');
console.error('npm notice a new version is available');
if (fs.existsSync('src/broken')) { console.error('error: src/broken does not compile'); process.exit(1); }
fs.mkdirSync('build', { recursive: true });
fs.writeFileSync('build/index.html', fs.readFileSync('src/page.html'));
fs.appendFileSync('../runs', 'x');
JS
echo '<p>one</p>' >"$site/src/page.html"
echo 'icon' >"$site/static/icon.txt"
echo '{ "one": 1 }' >"$work/src/common/shared_facts.json"

runs() { wc -c <"$work/runs" 2>/dev/null || echo 0; }
build() { bash "$scripts/build-frontend.sh" "$site" >"$work/out" 2>&1; }

check "the first run builds" build
check "once" test "$(runs)" = 1
check "saying only that it builds" test "$(cat "$work/out")" = "building the front-end"
check "a run with nothing changed succeeds" build
check "without building" test "$(runs)" = 1
check "and says nothing" test ! -s "$work/out"

# Each case changes one thing; the run after it must build (or not) as the table says.
while IFS='|' read -r what change builds; do
  before=$(runs)
  eval "$change"
  build || fail "$what: the run fails"
  check "$what: $([ "$builds" = yes ] && echo builds || echo does not build)" \
    test "$(runs)" = "$([ "$builds" = yes ] && echo $((before + 1)) || echo "$before")"
done <<'CASES'
a page changed|echo '<p>two</p>' >"$site/src/page.html"|yes
a page written anew with the same bytes|cp "$site/src/page.html" "$work/p" && mv "$work/p" "$site/src/page.html"|no
only a time changed|touch -d '2001-01-01' "$site/src/page.html" "$site/package.json"|no
a static file changed|echo 'icon 2' >"$site/static/icon.txt"|yes
a new source file|echo 'x' >"$site/src/new.ts"|yes
a configuration changed|echo '// x' >>"$site/build.mjs"|yes
a fact shared with the native side changed|echo '{ "one": 2 }' >"$work/src/common/shared_facts.json"|yes
the build removed|rm -rf "$site/build"|yes
a fresh install of the packages|rm -rf "$site/node_modules" && mkdir "$site/node_modules"|yes
CASES

touch "$site/src/broken"
before=$(runs)
check "a failing build fails the run" bash -c "! bash '$scripts/build-frontend.sh' '$site' >'$work/out' 2>&1"
check "and shows the build's own output" grep -q 'error: src/broken does not compile' "$work/out"
check "with what it printed before failing" grep -q 'npm notice' "$work/out"
rm "$site/src/broken"
check "after a failure the next run builds even with the inputs as before" build
check "(built)" test "$(runs)" = $((before + 1))

finish
