#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace korvanis {

constexpr std::uint64_t timed_repeats = 64;
constexpr std::uint64_t rounds = 4;

using duration = std::chrono::steady_clock::duration;

// One timed repeat: from the moment every worker had started to the end of the last one, and
// the time its slowest worker took over its fastest worker's (1 with one worker).
struct repeat_time {
    duration time{};
    double worker_spread = 1;
    // Test 8: the Mb/s the load workers moved while this repeat's chase was timed.
    std::optional<double> load = {};
    // With several workers, each one's time from the common start to its own end.
    std::vector<duration> worker_times = {};
};

// The fastest, the median and the slowest of a figure's timed repeats, and the spread across
// workers of the fastest.
struct spread {
    duration fastest;
    duration median;
    duration slowest;
    double worker_spread;
    std::optional<double> load;
    std::vector<duration> worker_times;
};

// Times one figure: enough passes to move `gigabytes` (at least one pass), split into
// equal repeats. The repeats come in rounds, each after one untimed warm-up pass, so that
// a test can spread every figure's repeats over its whole run and a passing disturbance
// spoils only some of them.
class rate_meter {
public:
    rate_meter(std::uint64_t bytes_per_pass, double gigabytes);

    std::uint64_t round_count() const { return rounds_; }
    std::uint64_t passes_per_repeat() const { return passes_per_repeat_; }
    // `timed_run` runs the given passes and says how long they took.
    void run_round(const std::function<repeat_time(std::uint64_t passes)>& timed_run);
    std::uint64_t repeats_done() const { return times_.size(); }
    spread times() const;

private:
    std::uint64_t rounds_;
    std::uint64_t repeats_per_round_;
    std::uint64_t passes_per_repeat_;
    std::vector<repeat_time> times_;
};

}  // namespace korvanis
