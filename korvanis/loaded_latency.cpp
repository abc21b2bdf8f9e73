/*
 * Times a chase of dependent loads while other threads load the memory, and runs those threads'
 * side of it. The two sides share one load_record per worker: load_until_stopped adds each chunk's
 * bytes to it, and chase_in_samples reads it between samples to learn which workers moved data.
 * The counters are relaxed atomics, since they carry amounts and order no other memory.
 * time_at_best_pace then stretches the chosen sample to a whole chase.
 */
#include "loaded_latency.h"

#include <algorithm>
#include <vector>

#include "latency.h"

namespace korvanis {

chase_pace chase_in_samples(const void* from, std::uint64_t loads, std::span<const load_record> load)
{
    // Whole turns of the chase's loop; the few loads left over go with the last sample.
    const std::uint64_t sample_loads = loads / chase_samples / 16 * 16;
    chase_pace best{duration::max(), sample_loads, 0, from};
    std::vector<std::uint64_t> counted(load.size());
    for (std::size_t worker = 0; worker < load.size(); ++worker)
        counted[worker] = load[worker].bytes.load(std::memory_order_relaxed);
    const std::vector<std::uint64_t> counted_first = counted;
    const auto first = std::chrono::steady_clock::now();
    auto began = first;
    // Fewer than 128 loads leave sample_loads at 0. One sample then takes them all, and as sample
    // 0 it is passed over below, so the whole chase becomes the result.
    const std::uint64_t samples = sample_loads == 0 ? 1 : chase_samples;
    // Paces compared per load, since the last sample may hold a few more loads.
    const auto pace = [](duration time, std::uint64_t chased) {
        return static_cast<double>(time.count()) / static_cast<double>(chased);
    };
    for (std::uint64_t sample = 0; sample < samples; ++sample) {
        // With 1008 loads, sample_loads is 112: seven samples take 784 and the last takes the
        // other 224, still a multiple of 16.
        const std::uint64_t these_loads = sample + 1 < samples ? sample_loads : loads - sample * sample_loads;
        best.end = chase(best.end, these_loads);
        const auto ended = std::chrono::steady_clock::now();
        std::uint64_t moved = 0;
        bool all_loaded = true;
        for (std::size_t worker = 0; worker < load.size(); ++worker) {
            const std::uint64_t now = load[worker].bytes.load(std::memory_order_relaxed);
            all_loaded &= now != counted[worker];
            moved += now - counted[worker];
            counted[worker] = now;
        }
        if (sample > 0 && all_loaded &&
            (best.sample_time == duration::max() ||
             pace(ended - began, these_loads) < pace(best.sample_time, best.sample_loads))) {
            best.sample_time = ended - began;
            best.sample_loads = these_loads;
            best.load_bytes = moved;
        }
        began = ended;
    }
    // duration::max() still standing means that no sample qualified. `began` is by now the end of
    // the last sample, so the difference covers the whole chase.
    if (best.sample_time == duration::max()) {
        best.sample_time = began - first;
        best.sample_loads = loads;
        best.load_bytes = 0;
        for (std::size_t worker = 0; worker < load.size(); ++worker)
            best.load_bytes += counted[worker] - counted_first[worker];
    }
    return best;
}

duration time_at_best_pace(const chase_pace& pace, std::uint64_t loads)
{
    return std::chrono::duration_cast<duration>(pace.sample_time *
                                                (static_cast<double>(loads) / static_cast<double>(pace.sample_loads)));
}

void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record)
{
    record.wrong_sum = false;
    bool stopped = false;
    const auto after_chunk = [&](std::size_t moved) {
        if (!stopped) {
            // A plain load and store is enough in place of an atomic add, because this worker is
            // the record's one writer while it runs.
            record.bytes.store(record.bytes.load(std::memory_order_relaxed) + moved, std::memory_order_relaxed);
            stopped = stop.load(std::memory_order_relaxed);
        }
        if (pause.count() > 0) {
            // A spin on the clock, not a sleep: the pauses are far shorter than a scheduler tick.
            const auto until = std::chrono::steady_clock::now() + pause;
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    };
    const double sum_per_pass = mix_sum_per_pass(load, bytes);
    // The test comes after the pass, so one whole pass runs even when `stop` is already set on
    // entry.
    do
        record.wrong_sum |= mix_pass(load, true, kernels, arrays, bytes, load_chunk, after_chunk) != sum_per_pass;
    while (!stopped);
}

}  // namespace korvanis
