#!/bin/bash
# The capture benchmark against a private gnome-keyring, run several times; it runs in the build
# folder (a local disk, unlike a tmpfs, makes fdatasync cost what it costs on a desktop).
# Usage: bench/capture_keyring.sh [build folder] [runs] [benchmark options (default: a table)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- --benchmark_counters_tabular=true
cd "$build"
for i in $(seq "$runs"); do
  "$root/tests/platform/with_keyring.sh" "$build/bench/bench_capture_keyring_bench" "$@"
done
