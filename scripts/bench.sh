#!/usr/bin/env bash
# Installs what is missing, builds with optimisation and runs the benchmarks
# (the tests are built too: some benchmarks use their loopback servers).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
BUILD_DIR=build-bench BUILD_TYPE=Release bash scripts/build.sh -DVANTREL_TESTS=ON -DVANTREL_BENCH=ON
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
mapfile -t benches < <(find build-bench/bench -type f -name 'bench_*' -perm -u+x | sort)
for b in "${benches[@]}"; do
  echo "== $b"
  "$b" "$@" </dev/null
done
