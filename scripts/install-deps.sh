#!/usr/bin/env bash
# Installs the missing Debian packages of the named lists (scripts/deps/debian-NAME.txt); quiet and
# quick when all are present.
#   scripts/install-deps.sh run [test]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  echo "usage: $0 LIST... (lists: $(cd "$here/deps" && ls debian-*.txt | sed 's/^debian-//; s/\.txt$//' | xargs))" >&2
  exit 2
fi
wanted=()
for list in "$@"; do
  file=$here/deps/debian-$list.txt
  if [ ! -f "$file" ]; then
    echo "install-deps: no package list $file" >&2
    exit 2
  fi
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v -E '^\s*(#|$)' "$file")
done
# One dpkg-query for all of them: this runs before every `make run`.
declare -A installed
while IFS=$'\t' read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${wanted[@]}" 2>/dev/null)
missing=()
for p in "${wanted[@]}"; do
  # npm/nodejs may come from elsewhere on a developer machine; a working command is enough.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing ${#missing[@]} Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
