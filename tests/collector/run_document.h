/*
 * Builds result documents in memory from fixed base figures, with nothing random, so the same
 * arguments give the same JSON and a test can send one document twice. run_suite_document calls
 * run_test_document for tests 1 to 7 and joins them with run_system's machine and the options. The
 * loaded latency and core to core documents are made separately, and suite_with_pairs_of appends
 * the latter to a default suite.
 */
#pragma once
// korvanis --json documents as korvanis writes them, for the collector's tests: one test's, or the
// suite's, with the figures varied by a factor so that runs differ.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace collector_test {

using ordered_json = nlohmann::ordered_json;

// The cache sizes here are repeated as limits in run_test_document's `where`; change both
// together, or a line's place no longer fits the caches described.
inline ordered_json run_system(const std::string &model = "AMD Ryzen 7 7700 8-Core Processor",
                               const std::string &date = "2026-12-24T10:00:00Z")
{
  return {
      {"processor",
       {{"model_name", model},
        {"vendor", "AuthenticAMD"},
        {"family", 25},
        {"model", 97},
        {"stepping", 2},
        {"cpus", 16},
        {"online_cpus", 16},
        {"cores", 8},
        {"threads_per_core", 2},
        {"sockets", 1},
        {"numa_nodes", 1}}},
      {"caches", ordered_json::array({{{"level", 1}, {"type", "Data"}, {"bytes", 32768}, {"shared_by", 2}},
                                      {{"level", 1}, {"type", "Instruction"}, {"bytes", 32768}, {"shared_by", 2}},
                                      {{"level", 2}, {"type", "Unified"}, {"bytes", 1048576}, {"shared_by", 2}},
                                      {{"level", 3}, {"type", "Unified"}, {"bytes", 33554432}, {"shared_by", 16}}})},
      {"memory",
       {{"bytes", 33554432000},
        {"transparent_huge_pages", "madvise"},
        {"type", "DDR5"},
        {"speed_mts", 5200},
        {"channels", 2},
        {"description", "2 x 16 Gb DDR5-5200 CL40"}}},
      {"kernel", "6.1.0-28-amd64"},
      {"distribution", "Debian GNU/Linux 12 (bookworm)"},
      {"hypervisor", false},
      {"korvanis", {{"version", "0.1"}, {"kernels", "AVX2"}}},
      {"date", date},
  };
}

// `test` must be 1 to 7, since it indexes the array unchecked; tests 8 and 10 write their names in
// their own functions.
inline const char *run_test_name(int test)
{
  static const char *const names[] = {"INTmark (writing)",   "INTmark (reading)", "INTmem",      "FLOATmark (writing)",
                                      "FLOATmark (reading)", "FLOATmem",          "Load latency"};
  return names[test - 1];
}

// Test `test`'s document with -m megabytes on `threads` threads; figures scaled by `factor`.
inline ordered_json run_test_document(int test, std::uint64_t megabytes = 1, int threads = 1, double factor = 1)
{
  const bool mem = test == 3 || test == 6;
  const bool latency = test == 7;
  ordered_json lines = ordered_json::array();
  double sum = 0;
  // Scales, then rounds to two decimals: 1.25 with factor 1.01 is 1.2625 and becomes 1.26. A
  // factor step of 0.00001 moves Triad's 23000.25 by 0.23 and survives, but leaves a latency of
  // 1.25 unchanged.
  const auto figure = [&](double f) { return std::round(f * factor * 100) / 100; };
  // As korvanis places data of `bytes` a thread in run_system's caches: L1 and L2 each core's own.
  const auto where = [sharing = static_cast<std::uint64_t>(latency ? 1 : threads)](std::uint64_t bytes) {
    // L1 and L2 are compared with one thread's bytes, L3 with those of all threads together. Three
    // 1 Mb arrays are 3145728 bytes, too many for L2: on 8 threads they make 25165824 and fit L3,
    // on 16 they make 50331648 and go to memory.
    return bytes <= 32768 ? "L1" : bytes <= 1048576 ? "L2" : bytes * sharing <= 33554432 ? "L3" : "memory";
  };
  if (mem) {
    const char *labels[] = {"Copy", "Scale", "Add", "Triad"};
    for (int i = 0; i < 4; ++i) {
      const double best = figure(20000.25 + 1000 * i);
      sum += best;
      // `bytes` is the size of one array, while the place is found from the arrays used together:
      // two for Copy and Scale, three for Add and Triad.
      lines.push_back({{"label", labels[i]},
                       {"bytes", megabytes * 1048576},
                       {"where", where((i < 2 ? 2 : 3) * megabytes * 1048576)},
                       {"best", best},
                       {"median", figure(19000.5 + 1000 * i)},
                       {"worst", figure(15000 + 1000 * i)},
                       {"repeats", 12}});
    }
  } else {
    std::uint64_t size = 1024;
    for (int i = 0;; ++i) {
      // Sizes double from 1 Kb and the last is cut to `megabytes`, which ends the loop: 1 gives 11
      // blocks up to 1024 Kb, 3 ends with 2048 Kb and 3072 Kb.
      const std::uint64_t bytes = size < megabytes * 1048576 ? size : megabytes * 1048576;
      // Throughput loses 4000 a block and would fall below zero at the 24th, so keep `megabytes`
      // at 4096 or less.
      const double best = latency ? figure(1.25 + 0.75 * i) : figure(90000.5 - 4000 * i);
      // Lower is better for latency, so its median and worst lie above the best; for throughput
      // they lie below it.
      lines.push_back({{"label", "Block " + std::to_string(bytes / 1024) + " Kb"},
                       {"bytes", bytes},
                       {"where", where(bytes)},
                       {"best", best},
                       {"median", latency ? best * 1.1 : best * 0.9},
                       {"worst", latency ? best * 1.5 : best * 0.5},
                       {"repeats", 64}});
      if (bytes == megabytes * 1048576)
        break;
      size *= 2;
    }
  }
  // Nanoseconds have no byte size, so their unit has null there, which a default ordered_json is.
  ordered_json doc{
      {"test", test},
      {"name", run_test_name(test)},
      {"kernels", latency ? "scalar" : "AVX2"},
      {"threads", latency ? 1 : threads},
      {"gigabytes", 0.05},
      {"megabytes", megabytes},
      {"unit", {{"name", latency ? "ns" : "Mb/s"}, {"bytes", latency ? ordered_json() : ordered_json(1048576)}}},
      {"cpu", "AMD Ryzen 7 7700 8-Core Processor"},
      {"lines", lines}};
  if (mem)
    doc["average"] = std::round(sum / 4 * 100) / 100;
  doc["seconds"] = {{"run", 0.5}, {"check", 0.01}};
  return doc;
}

// Test 8 with its load workers' pauses, on `threads` threads, with -m megabytes.
inline ordered_json loaded_latency_document(std::uint64_t megabytes = 128, int threads = 4)
{
  ordered_json lines = ordered_json::array();
  // Longer pauses give less load and lower latency: delay 0 has load 20000 and best 300, delay 100
  // has 10000 and 299.
  for (int delay : {0, 50, 100, 200, 400, 800, 1600, 3200, 6400})
    lines.push_back({{"label", "Delay " + std::to_string(delay) + " ns"},
                     {"bytes", megabytes * 1048576},
                     {"where", "memory"},
                     {"best", 300.0 - delay / 100.0},
                     {"median", 310.0},
                     {"worst", 330.5},
                     {"repeats", 4},
                     {"worker_spread", 1.0},
                     {"delay_ns", delay},
                     {"load", 20000.0 / (1 + delay / 100.0)}});
  lines.push_back({{"label", "No load"},
                   {"bytes", megabytes * 1048576},
                   {"where", "memory"},
                   {"best", 98.25},
                   {"median", 99.0},
                   {"worst", 101.0},
                   {"repeats", 4},
                   {"worker_spread", 1.0},
                   {"delay_ns", nullptr},
                   {"load", nullptr}});
  return {{"test", 8},
          {"name", "Loaded latency"},
          {"kernels", "AVX2"},
          {"threads", threads},
          {"gigabytes", 0.25},
          {"megabytes", megabytes},
          {"unit", {{"name", "ns"}, {"bytes", nullptr}}},
          {"cpu", "AMD Ryzen 7 7700 8-Core Processor"},
          {"lines", lines},
          {"seconds", {{"run", 15.0}, {"check", 0.1}}},
          {"system", run_system()}};
}

// Test 10 between CPUs 0 to `cpus` - 1: a pair within the first half 40 ns, across 100 ns.
inline ordered_json core_to_core_document(int cpus = 4)
{
  ordered_json pairs = ordered_json::array();
  std::vector<double> figures;
  for (int from = 0; from < cpus; ++from)
    for (int to = from + 1; to < cpus; ++to) {
      // For 4 CPUs, 0-1 is 41 and 2-3 is 43, while 0-2 and 0-3 are 100.25 and 1-2 and 1-3 are
      // 101.25.
      const double ns = (from < cpus / 2) == (to < cpus / 2) ? 40.0 + to : 100.25 + from;
      pairs.push_back({{"from", from}, {"to", to}, {"ns", ns}});
      figures.push_back(ns);
    }
  std::sort(figures.begin(), figures.end());
  const std::size_t middle = figures.size() / 2;
  // An even count takes the mean of the middle two: 4 CPUs give 6 pairs, the third and fourth both
  // 100.25. `cpus` must be at least 2, as without a pair there is no middle, front or back to
  // read.
  const double median = figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
  return {{"test", 10},
          {"name", "Core to core"},
          {"kernels", "scalar"},
          {"threads", cpus},
          {"gigabytes", 4.0},
          {"megabytes", 16},
          {"unit", {{"name", "ns"}, {"bytes", nullptr}}},
          {"cpu", "AMD Ryzen 7 7700 8-Core Processor"},
          {"lines", ordered_json::array()},
          {"round_trips", 65536},
          {"pairs", pairs},
          {"median", median},
          {"lowest", figures.front()},
          {"highest", figures.back()},
          {"seconds", {{"run", 0.2}, {"check", 0.0}}}};
}

// The suite: tests 1 to 7 on `threads` threads (test 7 on one), with the machine described.
inline ordered_json run_suite_document(const std::string &model = "AMD Ryzen 7 7700 8-Core Processor", int threads = 16,
                                       double factor = 1, std::uint64_t megabytes = 1)
{
  ordered_json tests = ordered_json::array();
  for (int test = 1; test <= 7; ++test) {
    ordered_json doc = run_test_document(test, megabytes, threads, factor);
    // run_test_document writes a fixed processor name, so it is replaced here for the tests to
    // agree with `system`.
    doc["cpu"] = model;
    tests.push_back(doc);
  }
  return {{"suite", "all"},
          {"system", run_system(model)},
          {"options", {{"gigabytes", 0.05}, {"megabytes", megabytes}, {"threads", threads}, {"latency_threads", 1}}},
          {"tests", tests}};
}

// Under AddressSanitizer a 1,024-CPU run takes longer to check than a write may wait for the
// database; the normal build takes it in about a second.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool too_slow_for_the_largest_run = true;
#else
inline constexpr bool too_slow_for_the_largest_run = false;
#endif

// -b all on a machine of `cpus` CPUs as korvanis writes it (indented), test 10 among its tests.
inline std::string suite_with_pairs_of(int cpus)
{
  ordered_json suite = run_suite_document();
  // Goes after test 7 in a default suite, whose processor still says 16 CPUs whatever `cpus` is.
  suite["tests"].push_back(core_to_core_document(cpus));
  return suite.dump(2) + "\n";
}

} // namespace collector_test
