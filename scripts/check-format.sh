#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format writes it; `--fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' |
                     grep -v '/fixtures/')
if [ "${1:-}" = --fix ]; then
  clang-format-16 -i "${files[@]}"
  exit 0
fi
clang-format-16 --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
