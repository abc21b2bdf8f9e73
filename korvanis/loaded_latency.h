#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "kernels.h"
#include "measure.h"
#include "mix.h"

namespace korvanis {

// The load workers' pause after each chunk of each array, step by step: from none to one at
// which they barely load the memory. The last step runs the chase with no load at all.
constexpr std::array<std::uint64_t, 9> load_delays_ns{0, 50, 100, 200, 400, 800, 1600, 3200, 6400};
constexpr std::size_t load_chunk = 4096;

// Each of a load worker's arrays: the chase's block divided among the load workers, at least
// 8 Mb, in whole Mb; as the block passes the last-level cache, so do the arrays of one kind together.
std::size_t load_array_bytes(std::size_t block_bytes, std::size_t load_workers);

// What one load worker did during a repeat; one cache line each, since each worker writes its own.
struct alignas(64) load_record {
    std::uint64_t bytes = 0;
    duration time{};
    bool wrong_sum = false;
};

// Runs whole passes of the mix until `stop` is set, pausing `pause` after each chunk; at least
// one pass, so that every array is written whatever the chase's length.
void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record);

}  // namespace korvanis
