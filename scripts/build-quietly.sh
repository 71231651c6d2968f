#!/usr/bin/env bash
# Builds targets of a CMake build folder with ninja's progress and the compilers' messages, but
# without ninja's lines for a build that has nothing to do.
#   scripts/build-quietly.sh BUILD_DIR TARGET...
set -euo pipefail
dir=$1; shift
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target "$@" 2>&1 |
  sed -u -e '/^ninja: no work to do\.$/d' -e '/^\[[0-9]*\/[0-9]*\] Re-checking globbed directories\.\.\.$/d'
