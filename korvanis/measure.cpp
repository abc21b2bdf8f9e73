#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace korvanis {

double best_rate(std::uint64_t bytes_per_pass, double gigabytes, const std::function<void(std::uint64_t passes)>& run)
{
    const double wanted = std::ceil(gigabytes * 1073741824.0 / static_cast<double>(bytes_per_pass));
    const auto total_passes = static_cast<std::uint64_t>(std::max(1.0, wanted));
    const std::uint64_t repeats = std::min<std::uint64_t>(timed_repeats, total_passes);
    const std::uint64_t passes_per_repeat = (total_passes + repeats - 1) / repeats;

    run(1);
    using clock = std::chrono::steady_clock;
    static_assert(clock::is_steady);
    auto best = clock::duration::max();
    for (std::uint64_t repeat = 0; repeat < repeats; ++repeat) {
        const auto start = clock::now();
        run(passes_per_repeat);
        best = std::min(best, clock::now() - start);
    }
    const double seconds = std::max(std::chrono::duration<double>(best).count(), 1e-9);
    return static_cast<double>(bytes_per_pass) * static_cast<double>(passes_per_repeat) / seconds / 1048576.0;
}

}  // namespace korvanis
