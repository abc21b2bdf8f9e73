/*
 * Builds each test's summary from a histogram plus its two extremes, and keeps the summaries as a
 * snapshot shared between threads. A caller whose last check no longer holds tries to become the
 * refresher, while the others take the snapshot at hand. The refresher compares versions, copies
 * the known histograms, lays the changed bins over them and derives new distributions. Published
 * snapshots are not altered, so readers use them without a lock.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace collector {

distribution::distribution(collector::histogram figures, double lowest, double highest,
                           const histogram::exact_figure &exact)
    : figures_(std::move(figures)), min_(lowest), max_(highest)
{
  const std::int64_t n = figures_.count();
  if (n <= 0)
    return;
  // Asks for the exact figure only in bins of at most exact_within reports; an empty result leaves
  // the figure to the histogram.
  const histogram::exact_figure when_small = [&](histogram::position p) -> std::optional<double> {
    if (figures_.at(p.bin) > exact_within || !exact)
      return std::nullopt;
    return exact(p);
  };
  const auto at_rank = [&](std::int64_t rank) { return figures_.figure_at(rank, min_, max_, when_small); };
  // Ranks start at 0: five reports take rank 2, four take the mean of ranks 1 and 2.
  median_ = n % 2 == 1 ? at_rank(n / 2) : (at_rank(n / 2 - 1) + at_rank(n / 2)) / 2;
  // Nearest rank: the smallest figure with at least 90 % of the reports at or below it.
  p90_ = at_rank((9 * n + 9) / 10 - 1);
}

double distribution::percentile_rank(double value) const
{
  // Values outside the extremes are settled here because they can share a histogram bin with min_
  // or max_, and half of that bin would then be counted.
  if (count() <= 0 || value < min_)
    return 0;
  if (value > max_)
    return 100;
  return figures_.percentile_rank(value);
}

std::vector<double> distribution::histogram(std::size_t bins) const
{
  std::vector<double> counts(bins, 0.0);
  if (count() <= 0 || bins == 0)
    return counts;
  const double span = max_ - min_;
  const double scale = static_cast<double>(bins) / span;
  const auto bar_of = [&](double value) {
    return std::min(bins - 1, static_cast<std::size_t>(std::max(0.0, (value - min_) * scale)));
  };
  const int last = collector::histogram::bin_of(max_);
  for (int bin = collector::histogram::bin_of(min_); bin <= last; ++bin) {
    const auto n = static_cast<double>(figures_.at(bin));
    if (n <= 0)
      continue;
    // All alike: one bar in the middle, where the pages mark such a figure.
    if (span <= 0) {
      counts[bins / 2] += n;
      continue;
    }
    // The bin's reports spread evenly over the part of it between the extremes.
    const double from = std::max(collector::histogram::low(bin), min_);
    const double to = std::min(collector::histogram::high(bin), max_);
    const std::size_t first = bar_of(from), last = bar_of(to);
    if (first == last || to <= from) {
      counts[first] += n;
      continue;
    }
    // With bars 1 wide from 100, 8 reports spread over 101.5 to 102.5 put 4 in bar 1 and 4 in bar
    // 2; a bar can thus hold a fraction of a report.
    for (std::size_t bar = first; bar <= last; ++bar) {
      const double bar_from = std::max(from, min_ + static_cast<double>(bar) / scale);
      const double bar_to = std::min(to, min_ + static_cast<double>(bar + 1) / scale);
      counts[bar] += n * std::max(0.0, bar_to - bar_from) / (to - from);
    }
  }
  return counts;
}

std::shared_ptr<const statistics_snapshot> statistics::current()
{
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t stored_here = db_.stored_here(); // before the version, so no write slips between
  std::shared_ptr<const statistics_snapshot> known;
  {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    known = snapshot_;
    if (known && stored_here == checked_stored_here_ && now - checked_at_ < others_delay)
      return known;
  }
  std::unique_lock<std::mutex> refreshing(refresh_mutex_, std::defer_lock);
  if (known && !refreshing.try_lock())
    return known;
  // Without a snapshot there is nothing to hand out, so the first callers wait for the refresher.
  if (!known)
    refreshing.lock();
  {
    // Another thread may have refreshed while this one waited.
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    known = snapshot_;
  }
  return refresh(known, now, stored_here);
}

std::shared_ptr<const statistics_snapshot> statistics::refresh(const std::shared_ptr<const statistics_snapshot> &known,
                                                               std::chrono::steady_clock::time_point now,
                                                               std::uint64_t stored_here)
{
  std::shared_ptr<const statistics_snapshot> result = known;
  db_.read_statistics([&](statistics_reader &reader) {
    // The result stays known here, yet the check time below is still renewed, which starts a new
    // others_delay.
    if (known && reader.version() == known->version)
      return;
    auto fresh = std::make_shared<statistics_snapshot>();
    fresh->version = reader.version();
    fresh->reports = reader.reports();
    std::array<histogram, 6> figures;
    // Readers may hold known, so its histograms are copied; without it, empty ones are filled from
    // version 0 on.
    for (std::size_t t = 0; t < figures.size(); ++t)
      if (known)
        figures[t] = known->tests[t].figures();
    reader.bins_changed_after(known ? known->version : 0,
                              [&](std::size_t test, int bin, std::int64_t count) { figures[test].set(bin, count); });
    for (std::size_t t = 0; t < figures.size(); ++t) {
      const bool any = figures[t].count() > 0;
      const double lowest = any ? reader.extreme(t, false).value_or(0) : 0;
      const double highest = any ? reader.extreme(t, true).value_or(0) : 0;
      // The constructor does its exact lookups before it returns, so the reader is not used after
      // this callback.
      fresh->tests[t] = distribution(std::move(figures[t]), lowest, highest, [&](histogram::position p) {
        return reader.average_in(t, histogram::low(p.bin), histogram::high(p.bin), p.rank_in_bin);
      });
    }
    result = fresh;
  });
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  snapshot_ = result;
  checked_at_ = now;
  checked_stored_here_ = stored_here;
  return result;
}

} // namespace collector
