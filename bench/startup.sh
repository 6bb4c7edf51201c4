#!/usr/bin/env bash
# Start-up benchmark: builds with optimisation (as scripts/bench.sh does) and
# starts the program and a minimal Qt Widgets program alternately on a
# virtual X server; extra arguments go to bench/startup.py (e.g. --runs 10).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
BUILD_DIR=build-bench BUILD_TYPE=Release bash scripts/build.sh -DVANTREL_TESTS=ON -DVANTREL_BENCH=ON
exec python3 bench/startup.py "$@" build-bench/app/vantrel build-bench/bench/app/startup_minimal
