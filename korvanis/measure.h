#pragma once

#include <cstdint>
#include <functional>

namespace korvanis {

constexpr int timed_repeats = 64;

// Runs enough passes to move `gigabytes` (at least one pass), split into equal timed
// repeats after one untimed pass, and returns the best repeat's rate in Mb/s.
double best_rate(std::uint64_t bytes_per_pass, double gigabytes, const std::function<void(std::uint64_t passes)>& run);

}  // namespace korvanis
