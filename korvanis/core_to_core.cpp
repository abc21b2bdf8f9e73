#include "core_to_core.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "cpus.h"

namespace korvanis {
namespace {

using clock = std::chrono::steady_clock;

// About ten seconds of round trips on 128 CPUs, whose 8128 pairs get two thousand each.
constexpr std::uint64_t round_trip_budget = std::uint64_t{1} << 24;
constexpr std::uint64_t most_round_trips = std::uint64_t{1} << 16;
constexpr std::uint64_t fewest_round_trips = 1024;

// The line passed back and forth, alone in its cache line. The CPU `from` turns an even count
// into the next odd one, `to` an odd one into the next even one: one round trip per two steps.
struct alignas(64) passed_line {
    std::atomic<std::uint64_t> count{0};
};

// Waits for `count` to hold `expected`, then makes it `expected + 1`.
void take_turn(passed_line& line, std::uint64_t expected)
{
    std::uint64_t seen = expected;
    while (!line.count.compare_exchange_weak(seen, expected + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
        seen = expected;
}

struct pair_outcome {
    double ns = 0;
    std::string error;
};

pair_outcome time_pair(int from, int to, std::uint64_t trips)
{
    passed_line line;
    std::string from_error, to_error;
    std::latch bound(2);
    const std::uint64_t per_sample = trips / round_trip_samples;
    clock::duration fastest = clock::duration::max();
    std::thread answering([&] {
        to_error = pin_to(to);
        bound.arrive_and_wait();
        if (!from_error.empty() || !to_error.empty())
            return;
        for (std::uint64_t trip = 0; trip < trips; ++trip)
            take_turn(line, 2 * trip + 1);
    });
    std::thread sending([&] {
        from_error = pin_to(from);
        bound.arrive_and_wait();
        if (!from_error.empty() || !to_error.empty())
            return;
        std::uint64_t trip = 0;
        for (std::uint64_t sample = 0; sample < round_trip_samples; ++sample) {
            const auto began = clock::now();
            for (std::uint64_t end = trip + per_sample; trip < end; ++trip)
                take_turn(line, 2 * trip);
            // The last answer, so that the sample holds whole round trips.
            while (line.count.load(std::memory_order_acquire) != 2 * trip) {
            }
            if (sample > 0)
                fastest = std::min(fastest, clock::now() - began);
        }
    });
    sending.join();
    answering.join();
    if (!from_error.empty() || !to_error.empty())
        return {0, "cannot bind a thread to CPU " + std::to_string(from_error.empty() ? to : from) + ": " +
                       (from_error.empty() ? to_error : from_error)};
    if (line.count.load() != 2 * trips)
        return {0, "the line between CPU " + std::to_string(from) + " and CPU " + std::to_string(to) +
                       " did not come back as often as it was sent"};
    return {std::chrono::duration<double, std::nano>(fastest).count() / static_cast<double>(per_sample), {}};
}

}  // namespace

std::uint64_t round_trips_per_pair(std::size_t cpus)
{
    const std::uint64_t pairs = std::max<std::uint64_t>(1, cpus * (cpus - 1) / 2);
    const std::uint64_t trips = std::clamp(round_trip_budget / pairs, fewest_round_trips, most_round_trips);
    return trips / round_trip_samples * round_trip_samples;
}

std::variant<std::vector<cpu_pair>, std::string> measure_pairs(const std::vector<int>& cpus, std::uint64_t trips)
{
    std::vector<cpu_pair> pairs;
    for (std::size_t first = 0; first < cpus.size(); ++first)
        for (std::size_t second = first + 1; second < cpus.size(); ++second) {
            const pair_outcome outcome = time_pair(cpus[first], cpus[second], trips);
            if (!outcome.error.empty())
                return outcome.error;
            pairs.push_back({cpus[first], cpus[second], outcome.ns});
        }
    return pairs;
}

}  // namespace korvanis
