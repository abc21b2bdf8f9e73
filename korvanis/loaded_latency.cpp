#include "loaded_latency.h"

#include <algorithm>

#include "units.h"

namespace korvanis {

std::size_t load_array_bytes(std::size_t block_bytes, std::size_t load_workers)
{
    const std::uint64_t each = block_bytes / std::max<std::size_t>(1, load_workers);
    return static_cast<std::size_t>(std::max<std::uint64_t>(8, (each + megabyte - 1) / megabyte) * megabyte);
}

void load_until_stopped(const std::atomic<bool>& stop, const mix& load, const element_kernels& kernels,
                        const mix_arrays_of& arrays, std::size_t bytes, std::chrono::nanoseconds pause, load_record& record)
{
    const auto start = std::chrono::steady_clock::now();
    const double sum_per_pass = mix_sum_per_pass(load, bytes);
    std::uint64_t passes = 0;
    do {
        const double sum = mix_pass(load, true, kernels, arrays, bytes, load_chunk, pause);
        record.wrong_sum |= sum != sum_per_pass;
        ++passes;
    } while (!stop.load(std::memory_order_relaxed));
    record.time = std::chrono::steady_clock::now() - start;
    record.bytes = passes * (load.reads + load.writes) * bytes;
}

}  // namespace korvanis
