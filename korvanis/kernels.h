#pragma once

#include <cstddef>
#include <cstdint>

namespace korvanis {

// Block and array sizes handed to a kernel are whole multiples of this.
constexpr std::size_t kernel_granule = 1024;

using write_kernel = void (*)(void* block, std::size_t bytes, std::uint64_t passes);
// Returns a value computed from every element so that the loads cannot be dropped.
using read_kernel = double (*)(const void* block, std::size_t bytes, std::uint64_t passes);
// a = f(b, c); Copy and Scale leave c alone.
using stream_kernel = void (*)(void* a, const void* b, const void* c, std::size_t bytes, std::uint64_t passes);

struct stream_kernels {
    stream_kernel copy;
    stream_kernel scale;
    stream_kernel add;
    stream_kernel triad;
};

struct element_kernels {
    write_kernel write;
    write_kernel write_non_temporal;
    read_kernel read;
    stream_kernels cached;
    stream_kernels non_temporal;
};

struct kernel_table {
    const char* name;
    element_kernels integer;   // 32-bit unsigned elements
    element_kernels floating;  // double elements
};

extern const kernel_table sse2_kernel_table;
extern const kernel_table avx2_kernel_table;

// AVX2 when the processor and the system support it, unless KORVANIS_KERNELS=sse2.
const kernel_table& select_kernels();

}  // namespace korvanis
