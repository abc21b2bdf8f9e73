#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "kernels.h"

namespace korvanis {

// A read/write mix: the arrays one pass reads and the arrays it writes.
struct mix {
    const char* label;   // "3 to 1"
    const char* option;  // "3:1", as --mix takes it
    unsigned reads;
    unsigned writes;
};

constexpr std::array<mix, 5> mixes{{
    {"Reads only", "1:0", 1, 0},
    {"3 to 1", "3:1", 3, 1},
    {"2 to 1", "2:1", 2, 1},
    {"1 to 1", "1:1", 1, 1},
    {"Writes only", "0:1", 0, 1},
}};

// Every mix works on four double arrays of a worker: a is written, b, c and d are read.
constexpr std::size_t mix_arrays = 4;
struct mix_arrays_of {
    void* a;
    void* b;
    void* c;
    void* d;
};

// b = 1, c = 3, d = 5 and a = 0: each mix leaves its own value in a (mix_leaves).
void fill_for_mix(const mix_arrays_of& arrays, std::size_t bytes);
double mix_leaves(const mix& chosen);
// What one pass's read kernel sums: the elements of the array it reads, times its value.
double mix_sum_per_pass(const mix& chosen, std::size_t bytes);

// One pass of the mix over arrays of `bytes` each, `chunk` bytes of every array at a time, so
// that the streams interleave; `after_chunk`, unless empty, is told the bytes each chunk read
// and wrote. 3 to 1 is a = b + c and a sum over d, chunk by chunk. Returns what the read kernel summed.
double mix_pass(const mix& chosen, bool non_temporal, const element_kernels& kernels, const mix_arrays_of& arrays,
                std::size_t bytes, std::size_t chunk, const std::function<void(std::size_t moved)>& after_chunk);

}  // namespace korvanis
