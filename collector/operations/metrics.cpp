/*
 * Counts answered requests and their durations, and writes the totals in Prometheus' text format.
 * served() adds a request to the counters and text() reads them, both under one mutex, so a page
 * shows the numbers of a single moment.
 */
#include "metrics.h"

#include <cstdio>

namespace collector {

std::string metric_label(std::string_view value)
{
  std::string out;
  for (const char c : value) {
    // A quote would end the label early and a line break would split the sample, so a"b becomes
    // a\"b and a line break becomes a backslash and an n.
    if (c == '\\' || c == '"')
      out += '\\';
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

void metrics::served(std::string_view route, int status, std::chrono::microseconds took)
{
  const double seconds = std::chrono::duration<double>(took).count();
  std::lock_guard<std::mutex> lock(mutex_);
  // Paths no route takes are counted together, so that strangers cannot make the metrics grow.
  ++requests_[{route.empty() ? std::string("other") : std::string(route), status}];
  // Buckets are cumulative, as the format wants: were the bounds 0.1, 0.25 and 1, a request of 0.2
  // s would count in the last two. One slower than the last bound shows up in count_ alone, which
  // text() writes as the +Inf bucket.
  for (std::size_t i = 0; i < latency_bounds.size(); ++i)
    if (seconds <= latency_bounds[i])
      ++buckets_[i];
  ++count_;
  seconds_ += seconds;
}

std::string metrics::text() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out = "# HELP collector_requests_total Requests answered, by route and status.\n"
                    "# TYPE collector_requests_total counter\n";
  for (const auto &[key, count] : requests_)
    out += "collector_requests_total{route=\"" + metric_label(key.first) + "\",status=\"" + std::to_string(key.second) +
           "\"} " + std::to_string(count) + '\n';
  out += "# HELP collector_request_duration_seconds From a request's first byte to the end of its answer.\n"
         "# TYPE collector_request_duration_seconds histogram\n";
  char bound[32];
  for (std::size_t i = 0; i < latency_bounds.size(); ++i) {
    std::snprintf(bound, sizeof bound, "%g", latency_bounds[i]);
    out += "collector_request_duration_seconds_bucket{le=\"" + std::string(bound) + "\"} " +
           std::to_string(buckets_[i]) + '\n';
  }
  char sum[32];
  std::snprintf(sum, sizeof sum, "%.6f", seconds_);
  out += "collector_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(count_) + '\n' +
         "collector_request_duration_seconds_sum " + sum + '\n' + "collector_request_duration_seconds_count " +
         std::to_string(count_) + '\n';
  return out;
}

} // namespace collector
