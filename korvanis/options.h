#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "arrays.h"

namespace korvanis {

constexpr int first_test = 1;
constexpr int last_test = 10;
constexpr int latency_test = 7;
constexpr int loaded_latency_test = 8;
constexpr int mix_test = 9;
constexpr int core_to_core_test = 10;
// -b all: the tests of one run of the suite, in order.
constexpr std::array<int, 8> suite_tests{1, 2, 3, 4, 5, 6, 7, 10};
constexpr double default_gigabytes = 4.0;
// Test 7's loads wait one at a time: a quarter of the data gives the same figures in a
// quarter of the time.
constexpr double latency_gigabytes = 1.0;
// Test 8 chases through memory once per step, ten steps: a tenth of a second per step at 0.25.
constexpr double loaded_latency_gigabytes = 0.25;
constexpr double max_gigabytes = 1000.0;
constexpr std::uint64_t default_megabytes = 16;
constexpr std::uint64_t max_megabytes = 1048576;
constexpr std::size_t max_memory_characters = 256;

struct run_options {
    int test = 0;
    bool suite = false;  // -b all: suite_tests, test 7 on one thread and test 10 on every CPU
    double gigabytes = default_gigabytes;
    bool gigabytes_given = false;  // -g was on the command line; else each test's default
    std::uint64_t megabytes = default_megabytes;
    bool megabytes_given = false;  // -m was on the command line; else 16, or memory_megabytes
    std::size_t threads = 1;       // -t0 is already resolved to the CPU count
    bool json = false;
    std::size_t load_mix = 0;           // test 8: the index in `mixes` of what the load workers do
    std::optional<std::string> memory;  // --memory: what the user knows of the memory, for the JSON
    page_choice pages = page_choice::transparent_huge;
    bool pages_given = false;  // --pages: the header then names the pages asked for and given
};

// What the command line is checked against.
struct machine_limits {
    std::size_t usable_cpus;       // the most -t accepts
    std::size_t last_level_cache;  // bytes; test 8's block must be larger
};

// --help or --version: the text to print on standard output before exiting with 0.
struct info_request {
    std::string text;
};

struct usage_error {
    std::string message;
};

using parse_result = std::variant<run_options, info_request, usage_error>;

// Accepts -bN (or -b all) -gN -mN -tN with the value glued to the letter or as the next argument,
// --mix R:W (test 8), --memory TEXT (with --json), --json, --help and --version.
parse_result parse_options(int argc, const char* const* argv, const machine_limits& machine);

// The -m of -b all and of test 8 when none is given: the smallest power of two of Mb at least four
// times the last-level cache, so that the largest blocks and the arrays live in memory and few of a
// chase's loads find their line in the cache.
std::uint64_t memory_megabytes(std::size_t last_level_cache);

// What a -b all header adds when memory_megabytes applied: ", -m 128 by default with -b all (...)".
std::string suite_megabytes_note(std::uint64_t megabytes, std::size_t last_level_cache);

// `machine` gives the defaults that depend on it.
std::string usage_text(const machine_limits& machine);

}  // namespace korvanis
