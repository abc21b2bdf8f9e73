#pragma once
// Where a figure stands among all reports: each test's distribution, kept in bounded memory
// however many reports there are, and refreshed from the database when reports arrive.

#include "database.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace collector {

// The averages of one test over all reports. Count, minimum, median, 90th percentile and maximum
// are exact; ranks and histograms come from at most max_points evenly ranked values, so they are
// exact up to max_points reports and within 0.1 percentage point beyond.
class distribution {
public:
  static constexpr std::size_t max_points = 1001;

  std::int64_t count() const { return count_; }
  // Meaningful only when count() > 0.
  double min() const { return points_.front(); }
  double max() const { return points_.back(); }
  double median() const { return median_; }
  double p90() const { return p90_; }

  // The share of reports below value, counting those equal to it as half: 0 to 100.
  double percentile_rank(double value) const;
  // How many reports fall in each of `bins` equal spans from min() to max(); all in the middle
  // one when every report has the same figure.
  std::vector<double> histogram(std::size_t bins) const;

private:
  friend class distribution_builder;
  std::int64_t count_ = 0;
  double median_ = 0;
  double p90_ = 0;
  std::vector<double> points_;
};

// Takes a test's averages in ascending order, `count` of them.
class distribution_builder {
public:
  explicit distribution_builder(std::int64_t count);
  void add(double average);
  distribution finish();

private:
  std::int64_t expected_;
  std::int64_t seen_ = 0;
  std::size_t next_point_ = 0;
  double previous_ = 0;
  distribution result_;

  std::int64_t point_rank(std::size_t point) const;
};

struct statistics_snapshot {
  std::int64_t reports = 0;
  std::array<distribution, 6> tests;
};

// The latest snapshot, shared by the request threads. When reports have arrived, one thread
// rebuilds it while the others go on with the one before. Reports stored by this process count
// at once; those of other collectors on the same database within others_delay.
class statistics {
public:
  static constexpr std::chrono::milliseconds others_delay{250};

  explicit statistics(database &db) : db_(db) {}
  std::shared_ptr<const statistics_snapshot> current();

private:
  database &db_;
  std::mutex snapshot_mutex_;
  std::shared_ptr<const statistics_snapshot> snapshot_;
  std::chrono::steady_clock::time_point checked_at_;
  std::uint64_t checked_stored_here_ = 0;
  std::mutex rebuild_mutex_;

  std::shared_ptr<const statistics_snapshot> rebuild(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t stored_here);
};

} // namespace collector
