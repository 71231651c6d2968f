#!/usr/bin/env bash
# The side-by-side table: our HTML to Markdown against turndown (in-process, node) and pandoc
# (whole process, start-up apart), interleaved in rounds (SIDE_BY_SIDE_ROUNDS, 5 by default), its
# linear growth and peak memory, the today inbox's reply against plain reads of the same note (each
# in a process of its own, in rounds), a capture with the real keyring against a durable plain
# append, and the application figures when the shell is built (SIDE_BY_SIDE_IDLE_MINUTES, 10 by
# default, of the program hidden), each beside its reference in the same run. Every measurement
# carries the 1-minute load average taken beside it.
# Prints one Markdown table (also written to BUILD/bench/side_by_side.md): the README's.
#   bench/side_by_side/run.sh [BUILD (default build/release)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$root" && realpath -m "${1:-build/release}")
tool=$build/bench/side_by_side/side_by_side
if [ ! -x "$tool" ]; then
  echo "side-by-side: $tool is not built (make build)" >&2
  exit 1
fi
bash "$root/scripts/install-npm.sh" bench/side_by_side
started_at=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$started_at" 'BEGIN { exit !(l >= 2) }'; then
  echo "side-by-side: the 1-minute load average is $started_at: figures taken above 2 do not compare with the README's (bench/README.md says how to get a load below 2)" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$build/bench/side_by_side/results  # kept, so the table can be made again: node table.mjs DIR
rm -rf "$out"
mkdir -p "$out"
"$tool" inputs "$work/in"

# HTML to Markdown, ours beside turndown and pandoc, interleaved (html_pairs.mjs says how; html.tsv).
rounds=${SIDE_BY_SIDE_ROUNDS:-5}
node "$here/html_pairs.mjs" "$tool" "$work/in" "$rounds" "$out/html.tsv"

# The today inbox's reply (get_today_inbox through the dispatcher) and the plain reads of the same
# note, one process each, in alternating order, in rounds of their own (inbox.tsv: round, load,
# tool, name, value).
load() { cut -d' ' -f1 /proc/loadavg; }
inbox=$out/inbox.tsv
: >"$inbox"
for ((round = 1; round <= rounds; round++)); do
  order=(inbox-reply inbox-read)
  ((round % 2)) || order=(inbox-read inbox-reply)
  for what in "${order[@]}"; do
    l=$(load); "$tool" "$what" "$work/in" | sed "s/^/$round\t$l\t$what\t/" >>"$inbox"
  done
done
"$build/bench/side_by_side/html_peak_memory" "$work"/in/*.html "$work"/in/growth/*.html >"$out/html_memory.tsv"

# A capture through the dispatcher with the real keyring, beside a durable plain append, call by
# call (Google Benchmark's JSON carries the load average of each run).
echo "side-by-side: capture with the real keyring" >&2
bash "$root/bench/capture_keyring.sh" "$build" "$rounds" --benchmark_format=json >"$out/capture_keyring.json" 2>"$out/capture_keyring.log" || true

# The application, when it is built, each beside its references (bench/references): start-up and
# memory beside bare web views, one like the program's; the hotkey to the note beside a bare X11
# client; the today view on a long day beside the like-the-program page given the same answer; the
# hotkeys bound on KDE's real stack beside two minimal clients of the portal.
if [ -x "$build/src/app/fennick" ] && [ -f "$root/bench/shell_bench.py" ]; then
  echo "side-by-side: application" >&2
  timeout 600 python3 "$root/bench/shell_bench.py" startup --build "$build" --runs 6 >"$out/app_startup.json" 2>"$out/app_startup.log" || true
  idle=${SIDE_BY_SIDE_IDLE_MINUTES:-10}
  timeout $((3600 + idle * 60)) python3 "$root/bench/shell_bench.py" memory --build "$build" --runs 5 --idle-minutes "$idle" >"$out/app_memory.json" 2>"$out/app_memory.log" || true
  timeout 600 python3 "$root/bench/shell_bench.py" hotkey --build "$build" --presses 20 >"$out/app_hotkey.json" 2>"$out/app_hotkey.log" || true
  timeout 900 python3 "$root/bench/shell_bench.py" today --build "$build" --runs 6 --records 50000 >"$out/app_today.json" 2>"$out/app_today.log" || true
  timeout 600 python3 "$root/bench/portal_bind_bench.py" --build "$build" --runs 10 >"$out/app_bind.json" 2>"$out/app_bind.log" || true
fi

node "$here/table.mjs" "$out" | tee "$build/bench/side_by_side.md"
