#!/usr/bin/env bash
# Builds the front-end (FOLDER/build) when its inputs changed since the last build: the files of
# src/ and static/, the folder's own files (package.json, package-lock.json, the configurations) and
# the facts the pages share with the native side (../src/common/shared_facts.json).
# Quiet: the build's output is shown only when it fails. The build's front-end step
# (cmake/frontend-build.cmake) runs it whenever one of these inputs is newer than its last run; the
# bytes decide here whether npm builds.
#   scripts/build-frontend.sh [FOLDER]   (default: frontend)
set -euo pipefail
dir=${1:-$(cd "$(dirname "$0")/.." && pwd)/frontend}
cd "$dir"
# Kept in node_modules, so a fresh npm install builds again.
stamp=node_modules/.fennick-build-inputs
shared=../src/common/shared_facts.json
inputs=$({
  find src static -type f -print0 2>/dev/null
  find . -maxdepth 1 -type f -print0
  if [ -f "$shared" ]; then printf '%s\0' "$shared"; fi
} | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
if [ -f build/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ]; then
  exit 0
fi
echo "building the front-end"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
rm -f "$stamp"
if ! npm run --silent build >"$log" 2>&1; then
  cat "$log" >&2
  echo "the front-end build failed" >&2
  exit 1
fi
echo "$inputs" >"$stamp"
