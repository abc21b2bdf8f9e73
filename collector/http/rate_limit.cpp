/*
 * Tokens are topped up from elapsed time when a client calls, with no timer; one mutex covers
 * sweep, lookup and spending.
 */
#include "rate_limit.h"

#include "address_set.h"

#include <algorithm>
#include <cmath>

namespace collector {

double rate_limit::refilled(const bucket &b, clock::time_point now) const
{
  const double minutes = std::chrono::duration<double, std::ratio<60>>(now - b.at).count();
  return std::min(static_cast<double>(per_minute_), b.tokens + minutes * static_cast<double>(per_minute_));
}

long rate_limit::take(const std::string &client, clock::time_point now)
{
  if (per_minute_ == 0)
    return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (now - swept_at_ > std::chrono::minutes(1)) {
    // Dropping a full bucket loses nothing: try_emplace would recreate it full.
    std::erase_if(buckets_, [&](const auto &entry) { return refilled(entry.second, now) >= per_minute_; });
    swept_at_ = now;
  }
  const auto [found, made] =
      buckets_.try_emplace(address_set::network_of(client), bucket{static_cast<double>(per_minute_), now});
  bucket &b = found->second;
  // Must come before b.at moves, since refilled() measures from it.
  b.tokens = refilled(b, now);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // At 30 per minute with 0.25 tokens left, 1.5 seconds rounds up to 2; 0 would mean go on.
  const double seconds = (1 - b.tokens) * 60 / static_cast<double>(per_minute_);
  return std::max(1L, static_cast<long>(std::ceil(seconds)));
}

} // namespace collector
