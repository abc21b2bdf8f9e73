// Distributions read from histograms: exact figures for few reports, close ones for many, at a
// cost that does not depend on their number.
#include "statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using collector::distribution;
using collector::histogram;

// As the database gives them: the histogram, the extremes and the figures of a bin by rank.
distribution of(const std::vector<double> &sorted)
{
  // Callers must pass a non-empty list in ascending order. Its ends become the extremes, and the
  // filtered copy keeps the order, so rank_in_bin counts from 0 at the bin's smallest figure.
  histogram figures;
  for (double v : sorted)
    figures.add(histogram::bin_of(v), 1);
  return distribution(figures, sorted.front(), sorted.back(), [&](histogram::position p) -> std::optional<double> {
    std::vector<double> in_bin;
    std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(in_bin),
                 [&](double v) { return v >= histogram::low(p.bin) && v < histogram::high(p.bin); });
    // A rank beyond the bin's figures gives nullopt instead of an index past the vector's end.
    if (p.rank_in_bin >= static_cast<std::int64_t>(in_bin.size()))
      return std::nullopt;
    return in_bin[static_cast<std::size_t>(p.rank_in_bin)];
  });
}

TEST(Histogram, EveryFigureLiesInItsBinAndBinsFollowTheFigures)
{
  // lowest() is the most negative double, whereas min() would be the smallest positive normal one.
  const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
  // The list must stay in ascending order, since the loop compares each bin number with the one
  // before it.
  const double figures[] = {lowest, -1e12,  -1e10,        -2147483648.0, -4050.5,   -1,       -0.01, -0.005,
                            -0.0,   0,      0.005,        0.01,          0.0100001, 0.999999, 1,     1.0116,
                            3.8,    4050.5, 2147483647.0, 1e10,          1e12,      highest};
  int previous = -histogram::last_bin;
  for (double f : figures) {
    SCOPED_TRACE(f);
    const int bin = histogram::bin_of(f);
    EXPECT_GE(bin, previous);
    EXPECT_LE(histogram::low(bin), f);
    // Bins are half-open, so a figure on an edge belongs to the bin above it. For the greatest
    // finite double this check can only pass if the last bin's upper edge is infinite.
    EXPECT_GT(histogram::high(bin), f);
    previous = bin;
  }
  EXPECT_EQ(histogram::bin_of(lowest), -histogram::last_bin);
  EXPECT_EQ(histogram::bin_of(highest), histogram::last_bin);
  EXPECT_EQ(histogram::bin_of(0.005), 0);
  // Each bin's edges are its neighbours' and its width 1.16 %: every edge of the scale once.
  for (int bin = -histogram::last_bin + 1; bin < histogram::last_bin; ++bin) {
    // The loop leaves out both end bins: the first has no neighbour below, and the last has no
    // finite width to measure.
    ASSERT_EQ(histogram::high(bin - 1), histogram::low(bin)) << bin;
    ASSERT_EQ(histogram::bin_of(histogram::low(bin)), bin) << bin;
    if (bin > 0) {
      // 200 bins make up a factor of ten, so each is 10^(1/200), about 1.0116 times its lower
      // edge. The ratio is checked only for positive bin numbers.
      ASSERT_NEAR(histogram::high(bin) / histogram::low(bin), std::pow(10.0, 1.0 / 200), 1e-9) << bin;
    }
  }
}

TEST(Distribution, FiguresOfFewReportsAreExact)
{
  struct figures_case {
    std::vector<double> sorted;
    double min, median, p90, max;
  };
  // Even counts take the mean of the two middle figures: for 10 to 100 that is (50 + 60) / 2 = 55.
  // The p90 is the figure at rank 0.9 * n rounded up: rank 9 of 10 gives 90, and 2.7 of 3 becomes
  // rank 3, giving 9.
  const figures_case cases[] = {
      {{5}, 5, 5, 5, 5},
      {{1, 3}, 1, 2, 3, 3},
      {{1, 2, 9}, 1, 2, 9, 9},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 10, 55, 90, 100},
      {{-3, -3, -3, 7}, -3, -3, 7, 7},
  };
  for (const figures_case &c : cases) {
    const distribution d = of(c.sorted);
    // The sizes differ from case to case, so the size alone tells which one failed.
    SCOPED_TRACE(c.sorted.size());
    EXPECT_EQ(d.count(), static_cast<std::int64_t>(c.sorted.size()));
    EXPECT_EQ(d.min(), c.min);
    EXPECT_EQ(d.median(), c.median);
    EXPECT_EQ(d.p90(), c.p90);
    EXPECT_EQ(d.max(), c.max);
  }
}

TEST(Distribution, RanksCountEqualFiguresAsHalf)
{
  const distribution d = of({10, 20, 20, 30});
  struct rank_case {
    double value, rank;
  };
  // The rank is 100 * (figures below + half of those equal) / count. For 20 that is (1 + 2 / 2) /
  // 4, or 50; for 30 it is (3 + 0.5) / 4, or 87.5; 15 equals none and has one below, giving 25.
  for (const rank_case c : {rank_case{5, 0}, {10, 12.5}, {15, 25}, {20, 50}, {30, 87.5}, {99, 100}})
    EXPECT_DOUBLE_EQ(d.percentile_rank(c.value), c.rank) << c.value;
  // With no figures at all the rank is 0, not the NaN of 0 / 0.
  EXPECT_EQ(distribution{}.percentile_rank(3), 0);
}

TEST(Distribution, ManyReportsGiveFiguresWithinTheirBin)
{
  constexpr std::int64_t n = 250'000;
  std::vector<double> sorted(n);
  for (std::int64_t i = 0; i < n; ++i)
    sorted[static_cast<std::size_t>(i)] = static_cast<double>(i);
  const distribution d = of(sorted);
  EXPECT_EQ(d.count(), n);
  EXPECT_EQ(d.min(), 0);
  EXPECT_EQ(d.max(), n - 1);
  // Bins of thousands of reports: interpolated, well within a bin's 1.16 %.
  EXPECT_NEAR(d.median(), (n / 2 - 1 + n / 2) / 2.0, 0.001 * n / 2);
  // The p90 is the 225,000th figure, which is 224,999 because the figures start at 0.
  EXPECT_NEAR(d.p90(), 0.9 * n - 1, 0.001 * 0.9 * n);
  for (double share : {0.0, 0.013, 0.25, 0.5, 0.9, 0.999}) {
    const double value = share * n;
    // Counting the equal figure as half shifts the exact rank by only 0.0002 points here, so the
    // tolerance is there for interpolation inside a bin.
    EXPECT_NEAR(d.percentile_rank(value), 100 * share, 0.6) << share;
  }
  const std::vector<double> bins = d.histogram(10);
  double total = 0;
  for (double b : bins) {
    // Ten equal ranges over 0 to 249,999 hold 25,000 figures each, and 500 either way is allowed.
    EXPECT_NEAR(b, n / 10.0, n / 500.0);
    total += b;
  }
  EXPECT_NEAR(total, n, 1);
}

TEST(Distribution, OneFigureFillsTheMiddleBin)
{
  // With equal extremes there is no range to divide, so all three figures are counted at index 2
  // of 5.
  const std::vector<double> bins = of({4, 4, 4}).histogram(5);
  EXPECT_EQ(bins, (std::vector<double>{0, 0, 3, 0, 0}));
}

} // namespace
