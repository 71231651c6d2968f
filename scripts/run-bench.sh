#!/usr/bin/env bash
# Runs every benchmark of build/release/bench and prints its table, each with the load average it
# started at (figures taken at a load above 2 do not compare with the README's; see bench/README.md).
set -uo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
benches=(build/release/bench/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench: no benchmark in build/release/bench (make build)" >&2
  exit 1
fi
status=0
for b in "${benches[@]}"; do
  echo "=== $(basename "$b") (1-minute load average $(cut -d' ' -f1 /proc/loadavg))"
  case "$b" in
    *keyring*) bash bench/capture_keyring.sh build/release 1 || status=1 ;;  # needs its private keyring
    *) "$b" --benchmark_counters_tabular=true || status=1 ;;
  esac
done
exit $status
