#pragma once
// A token bucket per client network (address_set::network_of): each holds up to `per_minute`
// tokens and regains them at that rate; a request takes one. Buckets that are full again are
// forgotten, so memory follows the clients of the last minute.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace collector {

class rate_limit {
public:
  using clock = std::chrono::steady_clock;

  // 0: no limit.
  explicit rate_limit(std::size_t per_minute) : per_minute_(per_minute) {}

  // 0 when the client may go on, else the seconds until it may try again.
  long take(const std::string &client, clock::time_point now = clock::now());

private:
  struct bucket {
    double tokens;
    clock::time_point at;
  };
  std::size_t per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, bucket> buckets_;
  clock::time_point swept_at_{};

  double refilled(const bucket &b, clock::time_point now) const;
};

} // namespace collector
