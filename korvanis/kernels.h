#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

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
    // Whether the non-temporal kernels store past the cache; without, they are the cached ones.
    bool non_temporal;
    element_kernels integer;   // 32-bit unsigned elements
    element_kernels floating;  // double elements
};

// Plain C++, built for every processor.
extern const kernel_table generic_kernel_table;
#if defined(KORVANIS_X86_KERNELS)
extern const kernel_table sse2_kernel_table;
extern const kernel_table avx2_kernel_table;
extern const kernel_table avx512_kernel_table;
#endif
#if defined(KORVANIS_NEON_KERNELS)
extern const kernel_table neon_kernel_table;
#endif

// The kernel sets this processor can run, fastest first; the generic set is always the last.
std::vector<const kernel_table*> usable_kernels();

// The fastest usable set, or the one `forced` names in any case (KORVANIS_KERNELS); when it
// names none of them, the reason.
std::variant<const kernel_table*, std::string> select_kernels(const char* forced);

}  // namespace korvanis
