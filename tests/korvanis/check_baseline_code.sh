#!/usr/bin/env bash
# korvanis must start on processors without AVX2: only the AVX2 kernel object may hold
# AVX instructions, and it may export nothing but its kernel table, so that no inline
# function built there can stand in for the baseline one at link time.
set -euo pipefail
status=0
for object in "$@"; do
    case "$object" in
    *kernels_avx2*)
        # AddressSanitizer adds symbols of its own beside each global.
        exported=$(nm -C -g --defined-only "$object" | cut -d' ' -f3- | grep -v '^__odr_asan\.' || true)
        if [ "$exported" != "korvanis::avx2_kernel_table" ]; then
            echo "$object exports: $exported"
            status=1
        fi
        ;;
    *)
        avx=$(objdump -d --no-show-raw-insn "$object" | grep -E '%ymm|\sv[a-z0-9]+\s' || true)
        if [ -n "$avx" ]; then
            echo "$object holds AVX instructions:"
            echo "$avx" | head -5
            status=1
        fi
        ;;
    esac
done
exit $status
