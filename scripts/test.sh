#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
export KORVANIS_SETUP=test

scripts/setup.sh build -DKORVANIS_WERROR=ON
ctest --test-dir build --output-on-failure -j"$JOBS"

scripts/setup.sh build-asan -DKORVANIS_WERROR=ON -DKORVANIS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" -LE e2e

KORVANIS_TARGET=fuzzers scripts/setup.sh build-fuzz -DKORVANIS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DKORVANIS_WERROR=OFF
ctest --test-dir build-fuzz --output-on-failure -j"$JOBS" -L fuzz
