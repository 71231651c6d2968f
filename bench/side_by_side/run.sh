#!/usr/bin/env bash
# The side-by-side table: our HTML to Markdown against turndown (in-process, node) and pandoc
# (whole process, start-up apart), linear growth, today-inbox parse against a plain read, a capture
# through the dispatcher against a plain append, and the application figures when the shell is
# built. Prints one Markdown table (also written to BUILD/bench/side_by_side.md).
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
echo "side-by-side: ours" >&2
"$tool" html "$work/in" >"$out/ours.tsv"
"$tool" html "$work/in/growth" >"$out/growth.tsv"
echo "side-by-side: turndown" >&2
node "$here/turndown_bench.mjs" "$work/in" 0.5 >"$out/turndown.tsv"

# pandoc: median of three whole runs per input; the start-up alone on an empty input.
now() { date +%s.%N; }
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
if command -v pandoc >/dev/null; then
  echo "side-by-side: pandoc" >&2
  runs=()
  for _ in 1 2 3; do t=$(now); pandoc -f html -t gfm </dev/null >/dev/null; runs+=("$(awk -v a="$(now)" -v b="$t" 'BEGIN { print a - b }')"); done
  printf 'startup\t%s\n' "$(median3 "${runs[@]}")" >"$out/pandoc.tsv"
  for f in "$work"/in/*.html; do
    runs=()
    for _ in 1 2 3; do
      t=$(now)
      # Bounded: pandoc takes minutes and gigabytes on the pathological input.
      if ! timeout 120 pandoc -f html -t gfm "$f" -o /dev/null 2>/dev/null; then runs=(fail fail fail); break; fi
      runs+=("$(awk -v a="$(now)" -v b="$t" 'BEGIN { print a - b }')")
      # A slow input is timed once.
      awk -v s="${runs[-1]}" 'BEGIN { exit !(s > 10) }' && { runs=("${runs[0]}" "${runs[0]}" "${runs[0]}"); break; }
    done
    printf '%s\t%s\n' "$(basename "$f")" "$(median3 "${runs[@]}")" >>"$out/pandoc.tsv"
  done
fi

echo "side-by-side: today inbox and capture" >&2
"$tool" inbox >"$out/inbox.tsv"
"$tool" capture >"$out/capture.tsv"

# The application, when it is built (start-up, memory beside a bare web view, hotkey to note, the
# today view on a long day beside an empty one).
if [ -x "$build/src/app/fennick" ] && [ -f "$root/bench/shell_bench.py" ]; then
  echo "side-by-side: application" >&2
  timeout 600 python3 "$root/bench/shell_bench.py" startup --build "$build" --runs 3 >"$out/app_startup.json" 2>/dev/null || true
  timeout 600 python3 "$root/bench/shell_bench.py" memory --build "$build" --idle-minutes 0 >"$out/app_memory.json" 2>/dev/null || true
  timeout 600 python3 "$root/bench/shell_bench.py" hotkey --build "$build" --presses 10 >"$out/app_hotkey.json" 2>/dev/null || true
  timeout 900 python3 "$root/bench/shell_bench.py" today --build "$build" --runs 5 --records 50000 >"$out/app_today.json" 2>/dev/null || true
fi

node "$here/table.mjs" "$out" | tee "$build/bench/side_by_side.md"
