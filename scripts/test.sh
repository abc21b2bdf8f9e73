#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the kit's and the front-end's tests
# under ThreadSanitizer, a short fuzzing run, then korvanis cross-built for aarch64 and riscv64
# and tested under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
export KORVANIS_SETUP=test

scripts/setup.sh build -DKORVANIS_WERROR=ON
ctest --test-dir build --output-on-failure -j"$JOBS"

# The benches are built once, in the normal build; they run no test.
scripts/setup.sh build-asan -DKORVANIS_WERROR=ON -DKORVANIS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKORVANIS_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" -LE e2e

# ThreadSanitizer over the kit's and the front-end's tests, where the threads are; only their
# programs are built.
KORVANIS_TARGET=bekit scripts/setup.sh build-tsan -DKORVANIS_TSAN=ON -DCMAKE_CXX_COMPILER=clang++ -DKORVANIS_WERROR=OFF
cmake --build build-tsan -j"$JOBS" --target kit_storage_tests kit_window_tests kit_controls_tests \
  frontcore_tests frontui_tests frontreport_tests complete_ui_tests
for tests in tests/kit tests/source; do
  TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp halt_on_error=1" \
    ctest --test-dir "build-tsan/$tests" --output-on-failure -j"$JOBS"
done

# Each target a smoke run from its seeds; longer runs: -DKORVANIS_FUZZ_SECONDS=N.
KORVANIS_TARGET=fuzzers scripts/setup.sh build-fuzz -DKORVANIS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DKORVANIS_WERROR=OFF \
  -DKORVANIS_FUZZ_SECONDS=12
ctest --test-dir build-fuzz --output-on-failure -j"$JOBS" -L fuzz

scripts/cross_test.sh aarch64 riscv64
