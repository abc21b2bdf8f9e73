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

// What one load worker moved while the chase ran; one cache line each, since each worker writes its own.
struct alignas(64) load_record {
    std::uint64_t bytes = 0;
    bool wrong_sum = false;
};

// Runs whole passes of the mix until `stop` is set, pausing `pause` after each chunk, and counts
// the bytes of the chunks done before it saw `stop`; the pass under way is finished, uncounted,
// so that every array is written whatever the chase's length.
void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record);

}  // namespace korvanis
