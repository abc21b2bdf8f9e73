#include "measure.h"

#include <algorithm>
#include <cmath>

#include "units.h"

namespace korvanis {

rate_meter::rate_meter(std::uint64_t bytes_per_pass, double gigabytes)
    : bytes_per_pass_(bytes_per_pass), best_(std::chrono::steady_clock::duration::max())
{
    const double wanted = std::ceil(gigabytes * static_cast<double>(gigabyte) / static_cast<double>(bytes_per_pass));
    const auto total_passes = static_cast<std::uint64_t>(std::max(1.0, wanted));
    const std::uint64_t repeats = std::min(timed_repeats, total_passes);
    rounds_ = std::min(rounds, repeats);
    repeats_per_round_ = (repeats + rounds_ - 1) / rounds_;
    const std::uint64_t slots = rounds_ * repeats_per_round_;
    passes_per_repeat_ = (total_passes + slots - 1) / slots;
}

void rate_meter::run_round(const std::function<void(std::uint64_t passes)>& run)
{
    using clock = std::chrono::steady_clock;
    static_assert(clock::is_steady);
    run(1);
    for (std::uint64_t repeat = 0; repeat < repeats_per_round_; ++repeat) {
        const auto start = clock::now();
        run(passes_per_repeat_);
        best_ = std::min(best_, clock::now() - start);
    }
}

double rate_meter::best_rate() const
{
    const double seconds = std::max(std::chrono::duration<double>(best_).count(), 1e-9);
    return static_cast<double>(bytes_per_pass_) * static_cast<double>(passes_per_repeat_) / seconds / static_cast<double>(megabyte);
}

}  // namespace korvanis
