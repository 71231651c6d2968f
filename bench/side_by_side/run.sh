#!/usr/bin/env bash
# The side-by-side table: our HTML to Markdown against turndown (in-process, node) and pandoc
# (whole process, start-up apart) in paired runs (SIDE_BY_SIDE_ROUNDS, 5 by default), its linear
# growth and peak memory, the today inbox against a plain read of the same note (each in a process
# of its own, in the same rounds), a capture with the real keyring against a durable plain append,
# and the application figures when the shell is built (SIDE_BY_SIDE_IDLE_MINUTES, 10 by default,
# of the program hidden). Every measurement carries the 1-minute load average taken beside it.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$build/bench/side_by_side/results  # kept, so the table can be made again: node table.mjs DIR
rm -rf "$out"
mkdir -p "$out"
"$tool" inputs "$work/in"

# HTML to Markdown in paired runs: in each round, every input is converted by ours and at once by
# the references, each with the 1-minute load average taken as it starts; the table shows medians
# over rounds. Lines of html.tsv: round, load, tool, input, seconds, and ours' seconds with picking
# or how the reference ran. The today inbox and its plain read run in the same rounds, one process
# each, in alternating order (inbox.tsv: round, load, tool, name, value).
rounds=${SIDE_BY_SIDE_ROUNDS:-5}
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }
load() { cut -d' ' -f1 /proc/loadavg; }
html=$out/html.tsv
inbox=$out/inbox.tsv
: >"$html"
: >"$inbox"
pandoc_failed=" "
for ((round = 1; round <= rounds; round++)); do
  echo "side-by-side: HTML to Markdown, paired run $round of $rounds" >&2
  if command -v pandoc >/dev/null; then
    l=$(load); t=$(now); pandoc -f html -t gfm </dev/null >/dev/null
    printf '%s\t%s\tpandoc\tstartup\t%s\n' "$round" "$l" "$(since "$t")" >>"$html"
  fi
  for f in "$work"/in/*.html; do
    name=$(basename "$f")
    l=$(load); "$tool" html "$f" | sed "s/^/$round\t$l\tours\t/" >>"$html"
    l=$(load); node "$here/turndown_bench.mjs" "$f" 0.5 | sed "s/^/$round\t$l\tturndown\t/" >>"$html"
    # pandoc as a whole process, bounded: it takes minutes and gigabytes on the pathological input,
    # which is then tried in the first round only.
    if command -v pandoc >/dev/null && [[ $pandoc_failed != *" $name "* ]]; then
      l=$(load); t=$(now)
      if timeout 120 pandoc -f html -t gfm "$f" -o /dev/null 2>/dev/null; then s=$(since "$t"); else s=fail; pandoc_failed+="$name "; fi
      printf '%s\t%s\tpandoc\t%s\t%s\n' "$round" "$l" "$name" "$s" >>"$html"
    fi
  done
  l=$(load); "$tool" html "$work/in/growth" | sed "s/^/$round\t$l\tgrowth\t/" >>"$html"
  order=(inbox-parse inbox-read)
  ((round % 2)) || order=(inbox-read inbox-parse)
  for what in "${order[@]}"; do
    l=$(load); "$tool" "$what" "$work/in" | sed "s/^/$round\t$l\t$what\t/" >>"$inbox"
  done
done
"$build/bench/side_by_side/html_peak_memory" "$work"/in/*.html "$work"/in/growth/*.html >"$out/html_memory.tsv"

# A capture through the dispatcher with the real keyring, beside a durable plain append, call by
# call (Google Benchmark's JSON carries the load average of each run).
echo "side-by-side: capture with the real keyring" >&2
bash "$root/bench/capture_keyring.sh" "$build" "$rounds" --benchmark_format=json >"$out/capture_keyring.json" 2>/dev/null || true

# The application, when it is built (start-up, memory beside a bare web view, hotkey to note, the
# today view on a long day beside an empty one).
if [ -x "$build/src/app/fennick" ] && [ -f "$root/bench/shell_bench.py" ]; then
  echo "side-by-side: application" >&2
  timeout 600 python3 "$root/bench/shell_bench.py" startup --build "$build" --runs 5 >"$out/app_startup.json" 2>/dev/null || true
  idle=${SIDE_BY_SIDE_IDLE_MINUTES:-10}
  timeout $((3600 + idle * 60)) python3 "$root/bench/shell_bench.py" memory --build "$build" --runs 5 --idle-minutes "$idle" >"$out/app_memory.json" 2>/dev/null || true
  timeout 600 python3 "$root/bench/shell_bench.py" hotkey --build "$build" --presses 10 >"$out/app_hotkey.json" 2>/dev/null || true
  timeout 900 python3 "$root/bench/shell_bench.py" today --build "$build" --runs 5 --records 50000 >"$out/app_today.json" 2>/dev/null || true
fi

node "$here/table.mjs" "$out" | tee "$build/bench/side_by_side.md"
