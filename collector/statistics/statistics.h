#pragma once
// Where a figure stands among all reports: each test's distribution, read from the histograms the
// database keeps with every write, so a page costs the same however many reports there are.

#include "database.h"
#include "histogram.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace collector {

// The averages of one test over the counted reports. Count, minimum and maximum are exact; the
// median and the 90th percentile are exact when their histogram bin holds at most exact_within
// reports, and otherwise interpolated within the bin (1.16 % wide); ranks and charts come from
// the histogram, exact as long as no bin holds two different figures.
class distribution {
public:
  static constexpr std::int64_t exact_within = 64;

  distribution() = default;
  // exact(position) is asked for the figure at a rank within a bin, when the bin is small.
  distribution(collector::histogram figures, double lowest, double highest,
               const collector::histogram::exact_figure &exact);

  std::int64_t count() const { return figures_.count(); }
  // Meaningful only when count() > 0.
  double min() const { return min_; }
  double max() const { return max_; }
  double median() const { return median_; }
  double p90() const { return p90_; }
  const collector::histogram &figures() const { return figures_; }

  // The share of reports below value, counting those of value's histogram bin as half: 0 to 100.
  double percentile_rank(double value) const;
  // How many reports fall in each of `bins` equal spans from min() to max(); all in the middle
  // one when every report has the same figure.
  std::vector<double> histogram(std::size_t bins) const;

private:
  collector::histogram figures_;
  double min_ = 0, max_ = 0, median_ = 0, p90_ = 0;
};

struct statistics_snapshot {
  std::int64_t version = -1; // the database's statistics version it was read at
  std::int64_t reports = 0;
  std::array<distribution, 6> tests;
};

// The latest snapshot, shared by the request threads. When the database's statistics change, one
// thread reads what changed while the others go on with the snapshot before. Reports stored by
// this process count at once; other collectors' and the operator's changes within others_delay.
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
  std::mutex refresh_mutex_;

  std::shared_ptr<const statistics_snapshot> refresh(const std::shared_ptr<const statistics_snapshot> &known,
                                                     std::chrono::steady_clock::time_point now,
                                                     std::uint64_t stored_here);
};

} // namespace collector
