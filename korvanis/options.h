#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace korvanis {

constexpr int first_test = 1;
constexpr int last_test = 7;
constexpr int latency_test = 7;
// -b all: the tests of one run of the suite.
constexpr int last_suite_test = 7;
constexpr double default_gigabytes = 4.0;
constexpr double max_gigabytes = 1000.0;
constexpr std::uint64_t default_megabytes = 16;
constexpr std::uint64_t max_megabytes = 1048576;

struct run_options {
    int test = 0;
    bool suite = false;  // -b all: tests first_test to last_suite_test, test 7 on one thread
    double gigabytes = default_gigabytes;
    std::uint64_t megabytes = default_megabytes;
    std::size_t threads = 1;  // -t0 is already resolved to the CPU count
    bool json = false;
};

// --help or --version: the text to print on standard output before exiting with 0.
struct info_request {
    std::string text;
};

struct usage_error {
    std::string message;
};

using parse_result = std::variant<run_options, info_request, usage_error>;

// Accepts -bN (or -b all) -gN -mN -tN with the value glued to the letter or as the next argument, and
// --json, --help and --version; `usable_cpus` is how many CPUs the process may run on, the most -t accepts.
parse_result parse_options(int argc, const char* const* argv, std::size_t usable_cpus);

std::string usage_text();

}  // namespace korvanis
