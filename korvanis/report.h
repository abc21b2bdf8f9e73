#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arrays.h"
#include "core_to_core.h"
#include "measure.h"
#include "result_line.h"

namespace korvanis {

// One figure of a test: the best repeat is the one the text shows.
struct report_line {
    std::string label;
    std::uint64_t bytes;  // the block, or each array
    double best;
    double median;
    double worst;
    std::uint64_t repeats;
    double worker_spread;  // the best repeat's slowest worker's time over its fastest's
    // Test 8: the load workers' pause (none on the step without load) and the Mb/s they moved
    // during the best repeat.
    std::optional<std::uint64_t> delay_ns = {};
    std::optional<double> load = {};
    std::optional<std::string> where = {};  // "L1" ... or "memory"; unknown where no cache is known
    // With several workers timed together: each one's CPU and its time in the best repeat.
    std::vector<std::pair<int, duration>> workers = {};
};

// Everything a run found, before it is written as text or as JSON.
struct report {
    int test = 0;
    std::string name;
    std::string kernels;
    std::size_t threads = 1;
    double gigabytes = 0;
    std::uint64_t megabytes = 0;
    figure_unit unit = megabytes_per_second;
    std::string cpu;
    std::string header;
    std::vector<report_line> lines;
    std::optional<double> average;  // of the printed figures, for the mem tests
    bool load_columns = false;      // test 8
    // What the kernel gave the arrays, and the pages --pages asked for; none for test 10.
    std::optional<page_record> pages;
    std::optional<page_choice> pages_asked;
    // Test 10: every pair's round trip, and how many round trips each pair made.
    std::vector<cpu_pair> pairs;
    std::uint64_t round_trips = 0;
    duration run_time{};
    duration check_time{};
};

// The header line, one line per figure, then the AVERAGE line where there is one.
std::string text_report(const report& found);

// One JSON document holding the same figures and their spread over the repeats, then `system`.
std::string json_report(const report& found, const nlohmann::ordered_json& system);

// The suite's document: `system`, the options given, and each test's document under `tests`.
std::string json_suite(const std::vector<report>& found, const nlohmann::ordered_json& system,
                       const nlohmann::ordered_json& options);

}  // namespace korvanis
