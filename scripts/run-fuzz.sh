#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every target for a fixed time, all at once. One summary line per target;
# exits non-zero when any target crashed, leaked, hung or could not be built.
#   scripts/run-fuzz.sh [seconds per target (default 20)] [target name ...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=build/fuzz  # the fuzz preset's folder
# The fuzz preset builds with clang 16 and libc++ 16: clang 14 cannot compile the core (lambdas that
# capture structured bindings; with libstdc++ 12 also the JSON tree, a pair of an incomplete type)
# and libc++ 14 lacks std::boyer_moore_horspool_searcher.
cxx=clang++-16
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is missing (Debian packages clang-16, libclang-rt-16-dev, libc++-16-dev, libc++abi-16-dev)"
  exit 1
fi
mkdir -p "$build"
if ! cmake --preset fuzz >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "fuzz: configuring $build failed"
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do t=$(basename "$f" .cpp); targets+=("${t#fuzz_}"); done
fi
if ! cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >"$build/build.log" 2>&1; then
  grep -E "error|FAILED" "$build/build.log" | head -40
  echo "fuzz: building the targets failed (log: $build/build.log)"
  exit 1
fi

status=0
pids=()
for t in "${targets[@]}"; do
  work="$build/work/$t"            # inputs found by earlier runs, kept between runs
  artifacts="$build/artifacts/$t/"  # crash-, leak-, timeout- and oom- inputs
  mkdir -p "$work" "$artifacts"
  # A fresh folder per run, so a finding shown below is one of this run.
  rm -f "$artifacts"*
  seeds=tests/fuzz/corpus/$t
  regressions=tests/fuzz/regressions/$t
  [ -d "$regressions" ] || regressions=
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$seeds" $regressions \
    >"$build/work/$t.log" 2>&1 &
  pids+=($!)
done

for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$build/work/$t.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  finding=$(ls "$build/artifacts/$t/" 2>/dev/null | head -1)
  if [ $rc -eq 0 ] && [ -z "$finding" ]; then
    printf 'fuzz %-18s ok     %9s inputs in %ss, coverage %s\n' "$t" "${runs:-?}" "$seconds" "${cov:-?}"
  else
    printf 'fuzz %-18s FAILED %9s inputs, exit %s, input %s (log %s)\n' "$t" "${runs:-?}" "$rc" \
      "${finding:+$build/artifacts/$t/$finding}" "$log"
    grep -m 3 -E 'ERROR: |runtime error|property failed|SUMMARY' "$log" | sed 's/^/    /'
    status=1
  fi
done
exit $status
