#!/usr/bin/env bash
# Runs every benchmark of build/release/bench and prints its table.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in build/release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  case "$b" in
    *keyring*) bash bench/capture_keyring.sh build/release 1 ;;  # needs its private keyring
    *) "$b" --benchmark_counters_tabular=true ;;
  esac
done
