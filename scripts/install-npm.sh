#!/usr/bin/env bash
# Installs the npm packages of the named folders from their package-lock.json when they are missing
# or stale.
#   scripts/install-npm.sh frontend [tests/e2e bench/side_by_side ...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  echo "usage: $0 FOLDER..." >&2
  exit 2
fi
for dir in "$@"; do
  if [ ! -f "$dir/package-lock.json" ]; then
    echo "install-npm: $dir/package-lock.json is missing" >&2
    exit 1
  fi
  stamp="$dir/node_modules/.fennick-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "installing npm packages in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
