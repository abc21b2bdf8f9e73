#pragma once
// What GET /metrics shows, in Prometheus's text format: requests by route and status, their
// latency, and the figures the routes add when asked (connections, reports, database errors).

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace collector {

class metrics {
public:
  // Upper bounds of the latency histogram's buckets, in seconds.
  static constexpr std::array<double, 14> latency_bounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                         0.1,    0.25,  0.5,    1,     2.5,  5,     10};

  // `route` is the pattern of the route that answered, "" for none.
  void served(std::string_view route, int status, std::chrono::microseconds took);
  // The requests and latency, as text.
  std::string text() const;

private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::array<std::uint64_t, latency_bounds.size()> buckets_{};
  std::uint64_t count_ = 0;
  double seconds_ = 0;
};

// A metric's label value, escaped as the text format wants it.
std::string metric_label(std::string_view value);

} // namespace collector
