/*
 * Turns each test's sorted averages into a bounded summary and caches the summaries of all tests
 * as one shared snapshot. The cache answers at once while its last check holds; after that it
 * compares the report count, and rebuilds when the count differs or no snapshot exists. A rebuild
 * streams the averages through one builder per test, which picks out the median, the 90th
 * percentile and evenly ranked points for later rank and histogram queries.
 */
#include "statistics.h"

#include <algorithm>
#include <optional>

namespace collector {

double distribution::percentile_rank(double value) const
{
  if (points_.empty())
    return 0;
  // For the points 1, 2, 2, 4 and the value 2, one lies below and two are equal: 100 * (1 + 1) / 4
  // = 50.
  const auto below = std::lower_bound(points_.begin(), points_.end(), value) - points_.begin();
  const auto not_above = std::upper_bound(points_.begin(), points_.end(), value) - points_.begin();
  return 100.0 * (static_cast<double>(below) + static_cast<double>(not_above - below) / 2) /
         static_cast<double>(points_.size());
}

std::vector<double> distribution::histogram(std::size_t bins) const
{
  std::vector<double> counts(bins, 0.0);
  if (points_.empty() || bins == 0)
    return counts;
  // Each point stands for several reports when there are more than max_points: 5005 reports on
  // 1001 points weigh 5 each.
  const double weight = static_cast<double>(count_) / static_cast<double>(points_.size());
  const double span = max() - min();
  for (double point : points_) {
    // All alike: one bar in the middle, where the pages mark such a figure.
    std::size_t bin =
        span > 0 ? static_cast<std::size_t>((point - min()) / span * static_cast<double>(bins)) : bins / 2;
    // max() itself works out as bin number bins, one past the end, and is put in the last.
    counts[std::min(bin, bins - 1)] += weight;
  }
  return counts;
}

distribution_builder::distribution_builder(std::int64_t count) : expected_(std::max<std::int64_t>(count, 0))
{
  result_.points_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(expected_, distribution::max_points)));
}

// With 2001 reports the 1001 points fall on ranks 0, 2, 4 and so on to 2000; up to max_points
// reports, each rank is a point.
std::int64_t distribution_builder::point_rank(std::size_t point) const
{
  const auto points = std::min<std::int64_t>(expected_, distribution::max_points);
  if (points <= 1)
    return 0;
  // Evenly spread over the ranks 0 to expected - 1, both ends included.
  return (static_cast<std::int64_t>(point) * (expected_ - 1) + (points - 1) / 2) / (points - 1);
}

void distribution_builder::add(double average)
{
  if (seen_ >= expected_)
    return;
  const std::int64_t rank = seen_++;
  // Four reports give middle 1, so the median is the mean of ranks 1 and 2; five give middle 2 and
  // that value alone.
  const std::int64_t middle = (expected_ - 1) / 2;
  if (rank == middle)
    result_.median_ = average;
  if (rank == middle + 1 && expected_ % 2 == 0)
    result_.median_ = (previous_ + average) / 2;
  // Nearest rank: the smallest value with at least 90 % of the reports at or below it.
  if (rank == (9 * expected_ + 9) / 10 - 1)
    result_.p90_ = average;
  if (next_point_ < distribution::max_points && rank == point_rank(next_point_)) {
    result_.points_.push_back(average);
    ++next_point_;
  }
  previous_ = average;
}

distribution distribution_builder::finish()
{
  result_.count_ = seen_;
  return std::move(result_);
}

std::shared_ptr<const statistics_snapshot> statistics::current()
{
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t stored_here = db_.stored_here(); // before the count, so no write slips between
  std::shared_ptr<const statistics_snapshot> known;
  {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    known = snapshot_;
    if (known && stored_here == checked_stored_here_ && now - checked_at_ < others_delay)
      return known;
  }
  const std::int64_t reports = db_.count();
  if (known && known->reports == reports) {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    checked_at_ = now;
    checked_stored_here_ = stored_here;
    return known;
  }
  std::unique_lock<std::mutex> rebuilding(rebuild_mutex_, std::defer_lock);
  // A caller with an older snapshot returns it instead of waiting; only callers without one block
  // here.
  if (known && !rebuilding.try_lock())
    return known;
  if (!known)
    rebuilding.lock();
  return rebuild(now, stored_here);
}

std::shared_ptr<const statistics_snapshot> statistics::rebuild(std::chrono::steady_clock::time_point now,
                                                               std::uint64_t stored_here)
{
  auto fresh = std::make_shared<statistics_snapshot>();
  std::optional<distribution_builder> builder;
  std::size_t building = 0;
  db_.read_distributions([&](std::int64_t reports) { fresh->reports = reports; },
                         [&](std::size_t test, double average) {
                           // Needs each test's averages in one unbroken ascending run, after the
                           // report count that sizes the builder; a change of test closes the run
                           // before.
                           if (!builder || building != test) {
                             if (builder)
                               fresh->tests[building] = builder->finish();
                             builder.emplace(fresh->reports);
                             building = test;
                           }
                           builder->add(average);
                         });
  if (builder)
    fresh->tests[building] = builder->finish();
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  snapshot_ = fresh;
  checked_at_ = now;
  checked_stored_here_ = stored_here;
  return fresh;
}

} // namespace collector
