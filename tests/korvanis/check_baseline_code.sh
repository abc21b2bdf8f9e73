#!/usr/bin/env bash
# korvanis must start on processors without AVX2: only the AVX2 and AVX-512 kernel objects
# may hold AVX instructions, and each may export nothing but its kernel table, so that no
# inline function built there can stand in for the baseline one at link time.
set -euo pipefail
status=0
for object in "$@"; do
    case "$object" in
    *kernels_avx2* | *kernels_avx512*)
        set_name=$(basename "$object" | sed -E 's/^kernels_(avx[0-9]+).*/\1/')
        # AddressSanitizer adds symbols of its own beside each global.
        exported=$(nm -C -g --defined-only "$object" | cut -d' ' -f3- | grep -v '^__odr_asan\.' || true)
        if [ "$exported" != "korvanis::${set_name}_kernel_table" ]; then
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
