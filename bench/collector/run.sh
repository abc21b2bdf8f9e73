#!/usr/bin/env bash
# The collector's throughput and latency under wrk on loopback, on SQLite, on a private PostgreSQL
# cluster and with its reads on a streaming standby of it, beside the same HTTP server serving a
# static file; then its memory over 100,000 reports; then its pages through HAProxy with the
# package's configuration, from HAProxy's cache and past it (cache_bench.py). Usage: bench/collector/run.sh [SECONDS per row, default 5].
# BUILD_DIR (default build) is configured and built first. Takes about 34 x SECONDS plus a minute.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_PER_ROW=${1:-5}
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

cmake -S "$ROOT" -B "$BUILD_DIR" -DKORVANIS_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target korvanis-collector collector_static_server frontreport_tests >/dev/null

# The report as the application writes it, filled in as a user would.
report=$(mktemp /tmp/collector-bench-report-XXXXXX)
trap 'rm -f "$report"' EXIT
sed -e '1s/$/Ryzen 7 7700/' -e '2s/$/3.8/' -e '3s/$/AMD X670E/' -e '4s/$/DDR5-6000/' -e '5s/$/Debian 12/' \
  "$BUILD_DIR/tests/source/complete/result.txt" >"$report"

bash "$ROOT/tests/collector/with_postgresql.sh" --standby python3 "$ROOT/bench/collector/bench.py" \
  "$BUILD_DIR/app/korvanis-collector" "$BUILD_DIR/bench/collector/collector_static_server" "$report" "$SECONDS_PER_ROW"
python3 "$ROOT/bench/collector/cache_bench.py" "$BUILD_DIR/app/korvanis-collector" \
  "$ROOT/debian/korvanis-collector.haproxy.cfg" "$ROOT/bench/collector/haproxy_uncached.cfg" "$report" "$SECONDS_PER_ROW"
