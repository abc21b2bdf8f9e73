#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels.h"
#include "measure.h"
#include "mix.h"

namespace korvanis {

// The load workers' pause after each chunk of each array, step by step: from none to one at
// which they barely load the memory. The last step runs the chase with no load at all.
constexpr std::array<std::uint64_t, 9> load_delays_ns{0, 50, 100, 200, 400, 800, 1600, 3200, 6400};
constexpr std::size_t load_chunk = 4096;

// What one load worker has moved since the step began, read by the chase as it runs; one
// cache line each, since each worker writes its own.
struct alignas(64) load_record {
    std::atomic<std::uint64_t> bytes{0};
    bool wrong_sum = false;
};

// The chase's fastest sample in which every load worker moved data,
// and the bytes they moved meanwhile: a preemption lengthens the samples it lands in, never the
// fastest, and a sample in which a load worker did not run measures no load. The first sample
// is thrown away, since the load is then still starting. Where no sample had the whole load,
// the whole chase is the sample.
struct chase_pace {
    duration sample_time;
    std::uint64_t sample_loads;
    std::uint64_t load_bytes;
    const void* end;  // where the chase stopped
};

// Each repeat's chase comes in this many samples: long enough (some 35 ms at the defaults) to
// take in every phase of the load, as a reader's program meets it, so that the fastest is not
// merely the load's quietest moment; several, so that a preemption spoils few of them.
constexpr std::uint64_t chase_samples = 8;

// Follows the cycle for `loads` loads (a multiple of 16) in `chase_samples` samples while the
// workers of `load` run, if any. Test 7 chases with no load, so that it and test 8's step
// without load are one measurement.
chase_pace chase_in_samples(const void* from, std::uint64_t loads, std::span<const load_record> load);

// The time `loads` loads take at the pace of the fastest sample.
duration time_at_best_pace(const chase_pace& pace, std::uint64_t loads);

// Runs whole passes of the mix until `stop` is set, pausing `pause` after each chunk, and counts
// the bytes of each chunk as it is done; the pass under way when it sees `stop` is finished, so
// that every array is written whatever the chase's length.
void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record);

}  // namespace korvanis
