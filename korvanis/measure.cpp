/*
 * Splits the passes that move the wanted data into equal timed repeats, gathers their times round
 * by round and sums them up. The constructor fixes the counts and run_round adds one round's
 * times. times needs at least one finished round, since it reads the front of the sorted list.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>

#include "units.h"

namespace korvanis {

rate_meter::rate_meter(std::uint64_t bytes_per_pass, double gigabytes)
{
    const double wanted = std::ceil(gigabytes * static_cast<double>(gigabyte) / static_cast<double>(bytes_per_pass));
    const auto total_passes = static_cast<std::uint64_t>(std::max(1.0, wanted));
    const std::uint64_t repeats = std::min(timed_repeats, total_passes);
    rounds_ = std::min(rounds, repeats);
    // Both divisions round up, so the full rounds move no less than was asked: 10 passes give 4
    // rounds of 3 repeats, 12 slots of 1 pass.
    repeats_per_round_ = (repeats + rounds_ - 1) / rounds_;
    const std::uint64_t slots = rounds_ * repeats_per_round_;
    passes_per_repeat_ = (total_passes + slots - 1) / slots;
    times_.reserve(slots);
}

void rate_meter::run_round(const std::function<repeat_time(std::uint64_t passes)>& timed_run)
{
    timed_run(1);
    for (std::uint64_t repeat = 0; repeat < repeats_per_round_; ++repeat)
        times_.push_back(timed_run(passes_per_repeat_));
}

spread rate_meter::times() const
{
    std::vector<repeat_time> sorted = times_;
    std::sort(sorted.begin(), sorted.end(), [](const repeat_time& x, const repeat_time& y) { return x.time < y.time; });
    const std::size_t middle = sorted.size() / 2;
    const duration median =
        sorted.size() % 2 == 1 ? sorted[middle].time : (sorted[middle - 1].time + sorted[middle].time) / 2;
    const repeat_time& best = sorted.front();
    return {best.time, median, sorted.back().time, best.worker_spread, best.load, best.worker_times};
}

}  // namespace korvanis
