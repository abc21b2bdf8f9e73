#!/usr/bin/env bash
# korvanis runs at the collector under wrk on loopback, on SQLite and on a private PostgreSQL
# cluster, at a tenth of RUNS runs and REPORTS reports and then all of them (defaults 100,000 and
# 1,000,000), beside the same HTTP server serving a run's page. Usage: bench/collector/runs.sh
# [SECONDS per row, default 5]. BUILD_DIR (default build) is configured and built first. Filling
# the database takes most of the time.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_PER_ROW=${1:-5}
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

cmake -S "$ROOT" -B "$BUILD_DIR" -DKORVANIS_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target korvanis korvanis-collector collector_static_server \
  collector_fill_runs >/dev/null

# The real korvanis's suite on this machine: the runs are made from it.
suite=$(mktemp /tmp/collector-runs-bench-XXXXXX.json)
trap 'rm -f "$suite"' EXIT
"$BUILD_DIR/app/korvanis" -b all -t0 -g0.05 -m16 --json >"$suite"

bash "$ROOT/tests/collector/with_postgresql.sh" python3 "$ROOT/bench/collector/runs_bench.py" \
  "$BUILD_DIR/app/korvanis-collector" "$BUILD_DIR/bench/collector/collector_static_server" \
  "$BUILD_DIR/bench/collector/collector_fill_runs" "$suite" "$SECONDS_PER_ROW"
