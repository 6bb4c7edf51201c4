#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given number of seconds (default 60) on a copy of its seed corpus.
#   bash scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
secs=${1:-60}
shift || true
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF -DVANTREL_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build-fuzz/fuzz/fuzz_*; do [ -f "$t" ] && [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
mkdir -p fuzz-out
status=0
for t in "${targets[@]}"; do
  work="fuzz-out/$t"
  mkdir -p "$work/corpus"
  seeds="fuzz/corpus/${t#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  echo "== $t: $secs s"
  if ! ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzz/$t" -max_total_time="$secs" -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" $seeds 2>"$work/log"; then
    status=1
    echo "!! $t found a failure; see $work/log"
  fi
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$work/log" || true
done
exit $status
