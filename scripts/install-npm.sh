#!/usr/bin/env bash
# Installs the front-end's npm packages from package-lock.json when they are missing or stale.
set -euo pipefail
cd "$(dirname "$0")/.."
for dir in frontend tests/e2e; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.fennick-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "installing npm packages in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
