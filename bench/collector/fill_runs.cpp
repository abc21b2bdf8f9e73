// collector_fill_runs DB SUITE_JSON RUNS REPORTS [FIRST]: fills the collector's database through its own
// store (the same transactions, counts and bins as POST) with RUNS korvanis runs made from the
// suite document SUITE_JSON (MODELS processor models, thread counts from 1 to 32, figures spread
// over a decade) and REPORTS complete-test reports, from many threads so that the writer commits many at once.
// FIRST (default 0) numbers the first run and report, so that a second fill adds new ones.

#include "database.h"
#include "run_store.h"
#include "run_validator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int models = 200;
// As many writes waiting at once as the writer commits together: large transactions.
constexpr int writers = 256;

std::string model_name(int m) { return "Bench CPU " + std::to_string(m) + " " + std::string(m % 7, 'x') + "-Core"; }

nlohmann::json varied(const nlohmann::json &suite, std::uint64_t n, std::mt19937_64 &draw)
{
  nlohmann::json doc = suite;
  const int model = static_cast<int>(n % models);
  const int threads = 1 << (n / models % 6);
  std::uniform_real_distribution<double> spread(0, 1);
  // A model's runs near each other, models over a decade.
  const double factor = std::pow(10.0, static_cast<double>(model) / models) * (0.95 + 0.1 * spread(draw));
  doc["system"]["processor"]["model_name"] = model_name(model);
  doc["options"]["threads"] = threads;
  for (auto &test : doc["tests"]) {
    test["cpu"] = model_name(model);
    const bool time = test["unit"]["name"] == "ns";
    // Test 7 runs on one thread and test 10 on every CPU, whatever -t says.
    if (test["test"] != 7 && test["test"] != 10)
      test["threads"] = threads;
    double sum = 0;
    for (auto &line : test["lines"]) {
      // Each worker's CPU and time, one per thread the test ran on.
      if (line.contains("workers") && !line["workers"].empty()) {
        const nlohmann::json first = line["workers"][0];
        line["workers"] = nlohmann::json::array();
        for (int worker = 0; worker < test["threads"].get<int>(); ++worker) {
          line["workers"].push_back(first);
          line["workers"].back()["cpu"] = worker;
        }
      }
      for (const char *key : {"best", "median", "worst"})
        line[key] = std::round(line[key].get<double>() * (time ? 1 / factor : factor * threads) * 100) / 100;
      sum += line["best"].get<double>();
    }
    if (test.contains("average"))
      test["average"] = std::round(sum / static_cast<double>(test["lines"].size()) * 100) / 100;
    // Test 10's pairs as fast as the model's other figures: a headline all runs shared would be one tie.
    if (test.contains("pairs") && !test["pairs"].empty()) {
      std::vector<double> ns;
      for (auto &pair : test["pairs"]) {
        pair["ns"] = std::round(pair["ns"].get<double>() / factor * 100) / 100;
        ns.push_back(pair["ns"].get<double>());
      }
      std::sort(ns.begin(), ns.end());
      const std::size_t middle = ns.size() / 2;
      test["median"] = ns.size() % 2 ? ns[middle] : (ns[middle - 1] + ns[middle]) / 2;
      test["lowest"] = ns.front();
      test["highest"] = ns.back();
    }
  }
  doc["system"]["date"] = "2026-12-" + std::to_string(10 + n % 14) + "T10:00:00Z";
  doc["tests"][0]["seconds"]["run"] = static_cast<double>(n) + 0.5; // every document different
  return doc;
}

// Throws the first failure of any writer, once all have stopped.
template <typename F> void on_writers(std::uint64_t first, std::uint64_t count, F each)
{
  std::atomic<std::uint64_t> next{first};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      std::mt19937_64 draw(static_cast<std::uint64_t>(w) * 7919 + 1);
      try {
        for (std::uint64_t n; (n = next++) < first + count;)
          each(n, draw);
      } catch (...) {
        next = first + count; // the others stop too
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure)
          failure = std::current_exception();
      }
    });
  for (std::thread &t : threads)
    t.join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: collector_fill_runs DB SUITE_JSON RUNS REPORTS [FIRST]\n";
    return 2;
  }
  std::ifstream file(argv[2]);
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json suite = nlohmann::json::parse(text.str());
  const std::uint64_t runs = std::stoull(argv[3]), reports = std::stoull(argv[4]);
  const std::uint64_t first = argc == 6 ? std::stoull(argv[5]) : 0;
  try {
    collector::database db(argv[1], 2); // its sessions are for reads, which the fill has none of
    collector::run_store store(db);
    on_writers(first, runs, [&](std::uint64_t n, std::mt19937_64 &draw) {
      store.store(collector::parse_run(varied(suite, n, draw).dump()), "2026-12-24T12:00:00Z");
    });
    on_writers(first, reports, [&](std::uint64_t n, std::mt19937_64 &draw) {
      collector::report r;
      r.fields = {model_name(static_cast<int>(n % models)), "3.8", "chipset " + std::to_string(n), "DDR5", "Debian"};
      std::uniform_real_distribution<double> spread(0, 2);
      for (double &average : r.averages)
        average = std::round(100 * std::pow(100.0, spread(draw) / 2) * 100) / 100;
      db.store(r, "2026-12-24T12:00:00Z");
    });
  } catch (const std::exception &e) {
    std::cerr << "collector_fill_runs: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
