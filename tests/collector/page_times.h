#pragma once
// How long the collector takes to serve a page, for the tests that show a stuck write leaves
// pages served: the overview, which reads the database, asked for again and again.

#include "http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace collector_test {

// Where a page's latency may go while writes are stuck: ten times its normal p99, and never
// below what a loaded machine takes anyway.
inline std::chrono::steady_clock::duration page_bound(std::chrono::steady_clock::duration normal_p99)
{
  return std::max<std::chrono::steady_clock::duration>(10 * normal_p99, std::chrono::milliseconds(250));
}

inline std::chrono::steady_clock::duration p99(std::vector<std::chrono::steady_clock::duration> times)
{
  if (times.empty())
    return {};
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

// Each page's time, for `how_long`; every page must come. With `may_refuse`, a 503 that says
// when to come back counts as an answer: the database is away and the page cannot be made.
inline std::vector<std::chrono::steady_clock::duration> page_times(int port, std::chrono::steady_clock::duration how_long,
                                                                   bool may_refuse = false)
{
  using steady = std::chrono::steady_clock;
  std::vector<steady::duration> times;
  http_client client("127.0.0.1", port, std::chrono::seconds(30));
  for (const auto until = steady::now() + how_long; steady::now() < until;) {
    const auto began = steady::now();
    const auto page = client.get("/");
    times.push_back(steady::now() - began);
    const bool refused = may_refuse && page && page->status == 503 && !page->header("Retry-After").empty();
    EXPECT_TRUE(page && (page->status == 200 || refused)) << (page ? page->body : "no answer");
  }
  return times;
}

} // namespace collector_test
