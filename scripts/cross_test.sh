#!/usr/bin/env bash
# Builds korvanis and its tests for other processors with Debian's cross compilers and runs
# them under qemu-user: the kernels against scalar loops, the results check, the output of
# every test and the errors. Figures under emulation mean nothing and are not compared.
#   scripts/cross_test.sh [ARCH...]    (default: aarch64 riscv64)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
[ $# -gt 0 ] || set -- aarch64 riscv64

for arch in "$@"; do
  build=build-cross-$arch
  # The emulator finds the target's loader and libraries under the cross compiler's folder.
  cmake -S korvanis -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
    -DCMAKE_C_COMPILER="$arch-linux-gnu-gcc" -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v "qemu-$arch");-L;/usr/$arch-linux-gnu" \
    -DKORVANIS_TESTS=ON -DKORVANIS_GTEST_SOURCES=/usr/src/googletest -DKORVANIS_WERROR=ON
  cmake --build "$build" -j"$JOBS"
  ctest --test-dir "$build" --output-on-failure -j"$JOBS"
done
