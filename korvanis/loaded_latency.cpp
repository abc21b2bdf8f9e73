#include "loaded_latency.h"

namespace korvanis {

void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record)
{
    record = {};
    bool stopped = false;
    const auto after_chunk = [&](std::size_t moved) {
        if (!stopped && !(stopped = stop.load(std::memory_order_relaxed)))
            record.bytes += moved;
        if (pause.count() > 0) {
            // A spin on the clock, not a sleep: the pauses are far shorter than a scheduler tick.
            const auto until = std::chrono::steady_clock::now() + pause;
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    };
    const double sum_per_pass = mix_sum_per_pass(load, bytes);
    do
        record.wrong_sum |= mix_pass(load, true, kernels, arrays, bytes, load_chunk, after_chunk) != sum_per_pass;
    while (!stopped);
}

}  // namespace korvanis
