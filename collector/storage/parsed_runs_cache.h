#pragma once
// Internal to storage/: the parsed form of the large stored runs. A run's document never changes
// once stored (hiding touches its flag, deleting its row), so a page of a run of thousands of CPUs
// reads again only the row's flag and digest, not its tens of megabytes nor their parse. Bounded
// in bytes, the least recently read out first.

#include "run_validator.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace collector::detail {

// The digest tells a run from another given its id after a delete (SQLite gives the highest id again).
struct kept_run {
  std::string digest;
  run_document run;
};

class parsed_runs_cache {
public:
  // Smaller documents parse in a millisecond or two: they are read and parsed each time.
  static constexpr std::size_t smallest_kept_document = 1024 * 1024;

  explicit parsed_runs_cache(std::size_t most_bytes = 64 * 1024 * 1024) : most_bytes_(most_bytes) {}

  std::shared_ptr<const kept_run> find(std::int64_t id);
  void keep(std::int64_t id, std::shared_ptr<const kept_run> run);
  void forget(std::int64_t id);

private:
  struct entry {
    std::shared_ptr<const kept_run> run;
    std::size_t bytes = 0;
    std::list<std::int64_t>::iterator in_use_order;
  };
  void forget_locked(std::map<std::int64_t, entry>::iterator it);

  const std::size_t most_bytes_;
  std::mutex mutex_;
  std::map<std::int64_t, entry> runs_;
  std::list<std::int64_t> least_recent_first_;
  std::size_t bytes_ = 0;
};

} // namespace collector::detail
