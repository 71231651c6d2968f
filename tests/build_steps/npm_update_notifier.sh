#!/usr/bin/env bash
# npm never looks for a newer npm in the project's npm folders, whose notice would be all that a
# quiet `make run` or `make test` prints: in every folder with a package-lock.json, entered or
# named with --prefix as the scripts do, npm's own configuration reads update-notifier=false for a
# fresh user (no user or global npmrc), while a folder of no project of ours reads npm's default.
#   npm_update_notifier.sh <source dir> <work dir>
set -uo pipefail
src=$1 work=$2
rm -rf "$work" && mkdir -p "$work/home" "$work/elsewhere"
source "$(dirname "$0")/checks.sh"

fresh_npm() { env -i PATH="$PATH" HOME="$work/home" NPM_CONFIG_GLOBALCONFIG=/dev/null npm "$@"; }
notifier_in() { (cd "$1" && fresh_npm config get update-notifier); }
notifier_for_prefix() { fresh_npm config get update-notifier --prefix "$1"; }

check "elsewhere npm checks for updates, as it does by default" test "$(notifier_in "$work/elsewhere")" = true

folders=$(cd "$src" && find . -name package-lock.json -not -path '*/node_modules/*' -not -path './build/*' |
  sed 's|^\./||; s|/package-lock.json$||' | sort)
check "the project has npm folders" test -n "$folders"
for dir in $folders; do
  check "$dir: npm run there does not check for updates" test "$(notifier_in "$src/$dir")" = false
  check "$dir: npm --prefix $dir does not check for updates" test "$(notifier_for_prefix "$src/$dir")" = false
done

finish
