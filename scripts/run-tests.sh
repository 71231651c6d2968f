#!/usr/bin/env bash
# Runs every test suite, prints each runner's summary, and fails when any suite fails or is missing.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
status=0
run() {
  local name=$1; shift
  echo "=== $name"
  if ! "$@"; then
    echo "=== $name FAILED"
    status=1
  fi
}
run "unit and integration tests (release)" ctest --preset release -j "$jobs"
run "unit tests (address and undefined-behaviour sanitizers)" ctest --preset asan -j "$jobs"
run "Windows unit tests (MinGW-w64 under wine)" ctest --preset windows -j "$jobs"
# Every fuzz target for a short fixed time (all at once), with address and undefined-behaviour sanitizers.
run "fuzz targets (libFuzzer, 20 s each)" bash scripts/run-fuzz.sh 20
run "front-end unit tests" npm --prefix frontend test --silent
# Types and Svelte diagnostics, strict, warnings included.
run "front-end type check (svelte-check)" npm --prefix frontend run --silent check
run "end-to-end tests" bash tests/e2e/run.sh
run "C++ formatting (clang-format 16)" bash scripts/check-format.sh
run "includes: no circle in any folder, every arrow down the layers, every library's DEPS as its includes" \
  python3 scripts/check-include-circles.py src
exit $status
