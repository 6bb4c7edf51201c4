#!/usr/bin/env bash
# Builds and runs the tests under sanitizers.
#   bash scripts/sanitize.sh asan   whole test suite, AddressSanitizer + UndefinedBehaviorSanitizer
#   bash scripts/sanitize.sh tsan   worker, notice and stop tests, ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
mode=${1:-asan}
shift || true
supp="$PWD/scripts/sanitizers"
case "$mode" in
  asan)
    BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DVANTREL_SANITIZE=address,undefined \
      -DVANTREL_TESTS=ON -DVANTREL_BENCH=OFF
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    cd build-asan && ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
    ;;
  tsan)
    BUILD_DIR=build-tsan BUILD_TYPE=Debug bash scripts/build.sh -DVANTREL_SANITIZE=thread \
      -DVANTREL_TESTS=ON -DVANTREL_BENCH=OFF
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    cd build-tsan && ctest --output-on-failure -j"${JOBS:-$(nproc)}" -L worker "$@"
    ;;
  *) echo "usage: $0 asan|tsan [ctest args]" >&2; exit 2 ;;
esac
