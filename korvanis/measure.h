#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace korvanis {

constexpr std::uint64_t timed_repeats = 64;
constexpr std::uint64_t rounds = 4;

// Times one figure: enough passes to move `gigabytes` (at least one pass), split into
// equal repeats. The repeats come in rounds, each after one untimed warm-up pass, so that
// a test can spread every figure's repeats over its whole run and a passing disturbance
// spoils only some of them. The figure is the best repeat's rate.
class rate_meter {
public:
    rate_meter(std::uint64_t bytes_per_pass, double gigabytes);

    std::uint64_t round_count() const { return rounds_; }
    void run_round(const std::function<void(std::uint64_t passes)>& run);
    // In Mb/s (1048576 bytes).
    double best_rate() const;

private:
    std::uint64_t bytes_per_pass_;
    std::uint64_t rounds_;
    std::uint64_t repeats_per_round_;
    std::uint64_t passes_per_repeat_;
    std::chrono::steady_clock::duration best_;
};

}  // namespace korvanis
