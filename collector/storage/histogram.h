#pragma once
// A figure's distribution in fixed bins, so that it can be kept up to date one figure at a time
// (in the same transaction as the figure) and read at the same cost however many figures there
// are. The bins are the same for every histogram: a symmetric log scale, 200 bins per decade
// (each 1.16 % wide) from 0.01 to 10^10 on both sides of zero, one bin for (-0.01, 0.01), and the
// outermost bins open-ended, so every finite figure has a bin.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace collector {

class histogram {
public:
  static constexpr int bins_per_decade = 200;
  static constexpr int decades = 12;
  static constexpr double smallest = 0.01;
  // Bins are numbered -last_bin to last_bin, in the order of the figures they hold.
  static constexpr int last_bin = bins_per_decade * decades;
  static constexpr std::size_t bin_count = 2 * last_bin + 1;

  static int bin_of(double value);
  // The bin holds the figures from low(bin) (included) to high(bin) (excluded).
  static double low(int bin);
  static double high(int bin);

  // n may be negative: a figure taken back.
  void add(int bin, std::int64_t n);
  void set(int bin, std::int64_t n);
  std::int64_t at(int bin) const { return counts_[index(bin)]; }
  std::int64_t count() const { return count_; }

  // The share of figures below value, counting those in value's own bin as half: 0 to 100.
  double percentile_rank(double value) const;

  // Where the figure of rank `rank` (0 is the smallest) lies: its bin and its rank within the bin.
  struct position {
    int bin;
    std::int64_t rank_in_bin;
  };
  position locate(std::int64_t rank) const;

  // The figure of rank `rank`: exact(position) when that gives it, else interpolated in its bin
  // as if the bin's figures were evenly spread, kept within [lowest, highest].
  using exact_figure = std::function<std::optional<double>(position)>;
  double figure_at(std::int64_t rank, double lowest, double highest, const exact_figure &exact) const;

private:
  static std::size_t index(int bin) { return static_cast<std::size_t>(bin + last_bin); }
  std::vector<std::int64_t> counts_ = std::vector<std::int64_t>(bin_count, 0);
  std::int64_t count_ = 0;
};

} // namespace collector
