#!/usr/bin/env bash
# The side-by-side table: our HTML to Markdown against turndown (in-process, node) and pandoc
# (whole process, start-up apart) in paired runs (SIDE_BY_SIDE_ROUNDS, 5 by default), its linear
# growth and peak memory, today-inbox parse against a plain read, a capture through the dispatcher
# against a plain append, and the application figures when the shell is built. Prints one Markdown table (also written to BUILD/bench/side_by_side.md).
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
# the references, with the 1-minute load average taken beside; the table shows medians over rounds.
# Lines of html.tsv: round, load, tool, input, seconds, and ours' seconds with picking or how the
# reference ran.
rounds=${SIDE_BY_SIDE_ROUNDS:-5}
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }
load() { cut -d' ' -f1 /proc/loadavg; }
html=$out/html.tsv
: >"$html"
pandoc_failed=" "
for ((round = 1; round <= rounds; round++)); do
  echo "side-by-side: HTML to Markdown, paired run $round of $rounds" >&2
  if command -v pandoc >/dev/null; then
    t=$(now); pandoc -f html -t gfm </dev/null >/dev/null
    printf '%s\t%s\tpandoc\tstartup\t%s\n' "$round" "$(load)" "$(since "$t")" >>"$html"
  fi
  for f in "$work"/in/*.html; do
    name=$(basename "$f")
    l=$(load)
    "$tool" html "$f" | sed "s/^/$round\t$l\tours\t/" >>"$html"
    node "$here/turndown_bench.mjs" "$f" 0.5 | sed "s/^/$round\t$l\tturndown\t/" >>"$html"
    # pandoc as a whole process, bounded: it takes minutes and gigabytes on the pathological input,
    # which is then tried in the first round only.
    if command -v pandoc >/dev/null && [[ $pandoc_failed != *" $name "* ]]; then
      t=$(now)
      if timeout 120 pandoc -f html -t gfm "$f" -o /dev/null 2>/dev/null; then s=$(since "$t"); else s=fail; pandoc_failed+="$name "; fi
      printf '%s\t%s\tpandoc\t%s\t%s\n' "$round" "$l" "$name" "$s" >>"$html"
    fi
  done
  "$tool" html "$work/in/growth" | sed "s/^/$round\t$(load)\tgrowth\t/" >>"$html"
done
"$build/bench/side_by_side/html_peak_memory" "$work"/in/*.html "$work"/in/growth/*.html >"$out/html_memory.tsv"

echo "side-by-side: today inbox and capture" >&2
"$tool" inbox >"$out/inbox.tsv"
"$tool" capture >"$out/capture.tsv"

# The application, when it is built (start-up, memory beside a bare web view, hotkey to note, the
# today view on a long day beside an empty one).
if [ -x "$build/src/app/fennick" ] && [ -f "$root/bench/shell_bench.py" ]; then
  echo "side-by-side: application" >&2
  timeout 600 python3 "$root/bench/shell_bench.py" startup --build "$build" --runs 5 >"$out/app_startup.json" 2>/dev/null || true
  timeout 900 python3 "$root/bench/shell_bench.py" memory --build "$build" --runs 5 --idle-minutes 0 >"$out/app_memory.json" 2>/dev/null || true
  timeout 600 python3 "$root/bench/shell_bench.py" hotkey --build "$build" --presses 10 >"$out/app_hotkey.json" 2>/dev/null || true
  timeout 900 python3 "$root/bench/shell_bench.py" today --build "$build" --runs 5 --records 50000 >"$out/app_today.json" 2>/dev/null || true
fi

node "$here/table.mjs" "$out" | tee "$build/bench/side_by_side.md"
