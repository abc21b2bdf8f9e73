// collector_fill_runs DB SUITE_JSON RUNS REPORTS [FIRST]: fills the collector's database through its own
// store (the same transactions, counts and bins as POST) with RUNS korvanis runs made from the
// suite document SUITE_JSON (MODELS processor models, thread counts from 1 to 32, figures spread
// over a decade) and REPORTS complete-test reports, from many threads so that the writer commits many at once.
// FIRST (default 0) numbers the first run and report, so that a second fill adds new ones.

#include "database.h"
#include "run_store.h"
#include "run_validator.h"

#include <nlohmann/json.hpp>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int models = 200;
// Twice as many writes waiting at once as the writer commits together: a full batch waits while
// the last one is written.
constexpr int writers = 512;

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

// The cores this process may use (taskset).
unsigned allowed_cores()
{
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  return 1;
}

// Items first..first+count made by `make` on a few threads and stored by `store` from many, so that
// the writer has many writes waiting at once while it competes for the cores with only the few
// making the next ones (many runnable makers would leave it a sliver of a core). Throws the first
// failure of any thread, once all have stopped.
template <typename Make, typename Store> void fill(std::uint64_t first, std::uint64_t count, Make make, Store store)
{
  using item = decltype(make(first, std::declval<std::mt19937_64 &>()));
  std::mutex mutex;
  std::condition_variable made, taken;
  std::deque<item> ready;
  std::uint64_t next = first, stored = 0;
  bool stopped = false;
  std::exception_ptr failure;
  const auto fail = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!failure)
      failure = std::current_exception();
    stopped = true; // the others stop too
    made.notify_all();
    taken.notify_all();
  };
  std::vector<std::thread> threads;
  const unsigned makers = std::max(1u, allowed_cores() - 1);
  for (unsigned m = 0; m < makers; ++m)
    threads.emplace_back([&, m] {
      std::mt19937_64 draw(static_cast<std::uint64_t>(m) * 7919 + 1);
      try {
        for (;;) {
          std::uint64_t n = 0;
          {
            std::unique_lock<std::mutex> lock(mutex);
            taken.wait(lock, [&] { return stopped || ready.size() < writers; });
            if (stopped || next == first + count)
              return;
            n = next++;
          }
          item made_item = make(n, draw);
          const std::lock_guard<std::mutex> lock(mutex);
          ready.push_back(std::move(made_item));
          made.notify_one();
        }
      } catch (...) {
        fail();
      }
    });
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&] {
      try {
        for (;;) {
          std::optional<item> one;
          {
            std::unique_lock<std::mutex> lock(mutex);
            made.wait(lock, [&] { return stopped || !ready.empty() || stored + ready.size() == count; });
            if (stopped || ready.empty())
              return;
            one = std::move(ready.front());
            ready.pop_front();
            if (++stored == count)
              made.notify_all(); // the others end
            taken.notify_one();
          }
          store(*one);
        }
      } catch (...) {
        fail();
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
    fill(
        first, runs,
        [&](std::uint64_t n, std::mt19937_64 &draw) { return collector::parse_run(varied(suite, n, draw).dump()); },
        [&](const collector::run_document &run) { store.store(run, "2026-12-24T12:00:00Z"); });
    fill(
        first, reports,
        [&](std::uint64_t n, std::mt19937_64 &draw) {
          collector::report r;
          r.fields = {model_name(static_cast<int>(n % models)), "3.8", "chipset " + std::to_string(n), "DDR5",
                      "Debian"};
          std::uniform_real_distribution<double> spread(0, 2);
          for (double &average : r.averages)
            average = std::round(100 * std::pow(100.0, spread(draw) / 2) * 100) / 100;
          return r;
        },
        [&](const collector::report &r) { db.store(r, "2026-12-24T12:00:00Z"); });
  } catch (const std::exception &e) {
    std::cerr << "collector_fill_runs: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
