// Distributions: exact figures for few reports, bounded memory and close ranks for many.
#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using collector::distribution;
using collector::distribution_builder;

distribution of(const std::vector<double> &sorted)
{
  distribution_builder builder(static_cast<std::int64_t>(sorted.size()));
  for (double v : sorted)
    builder.add(v);
  return builder.finish();
}

TEST(Distribution, FiguresOfFewReportsAreExact)
{
  struct figures_case {
    std::vector<double> sorted;
    double min, median, p90, max;
  };
  const figures_case cases[] = {
      {{5}, 5, 5, 5, 5},
      {{1, 3}, 1, 2, 3, 3},
      {{1, 2, 9}, 1, 2, 9, 9},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 10, 55, 90, 100},
      {{-3, -3, -3, 7}, -3, -3, 7, 7},
  };
  for (const figures_case &c : cases) {
    const distribution d = of(c.sorted);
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
  for (const rank_case c : {rank_case{5, 0}, {10, 12.5}, {15, 25}, {20, 50}, {30, 87.5}, {99, 100}})
    EXPECT_DOUBLE_EQ(d.percentile_rank(c.value), c.rank) << c.value;
  EXPECT_EQ(distribution{}.percentile_rank(3), 0);
}

TEST(Distribution, ManyReportsKeepFewPointsAndExactFigures)
{
  constexpr std::int64_t n = 250'000;
  distribution_builder builder(n);
  for (std::int64_t i = 0; i < n; ++i)
    builder.add(static_cast<double>(i));
  const distribution d = builder.finish();
  EXPECT_EQ(d.count(), n);
  EXPECT_EQ(d.min(), 0);
  EXPECT_EQ(d.max(), n - 1);
  EXPECT_EQ(d.median(), (n / 2 - 1 + n / 2) / 2.0);
  EXPECT_EQ(d.p90(), 0.9 * n - 1);
  for (double share : {0.0, 0.013, 0.25, 0.5, 0.9, 0.999}) {
    const double value = share * n;
    EXPECT_NEAR(d.percentile_rank(value), 100 * share, 0.1) << share;
  }
  const std::vector<double> bins = d.histogram(10);
  double total = 0;
  for (double b : bins) {
    EXPECT_NEAR(b, n / 10.0, n / 500.0);
    total += b;
  }
  EXPECT_NEAR(total, n, 1);
}

TEST(Distribution, OneFigureFillsTheMiddleBin)
{
  const std::vector<double> bins = of({4, 4, 4}).histogram(5);
  EXPECT_EQ(bins, (std::vector<double>{0, 0, 3, 0, 0}));
}

} // namespace
