#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvanis {

// One pair's figure: the ns one cache line takes to go from one CPU to the other and back.
struct cpu_pair {
    int from;
    int to;
    double ns;
};

// Each pair's round trips come in this many samples; the first is thrown away (the threads are
// still starting), the fastest of the others kept, so that a preemption cannot move a figure.
constexpr std::uint64_t round_trip_samples = 8;

// Round trips per pair for `cpus` CPUs: fewer as pairs grow in number, so that 128 CPUs take
// about as long as a few dozen; always a whole number of samples.
std::uint64_t round_trips_per_pair(std::size_t cpus);

// Every pair of `cpus` (from the earlier to the later in the list), each timed by two threads
// pinned one to each CPU and passing one line back and forth by compare-and-swap; or why a
// thread could not be bound or the line did not come back as often as it was sent.
std::variant<std::vector<cpu_pair>, std::string> measure_pairs(const std::vector<int>& cpus, std::uint64_t trips);

}  // namespace korvanis
