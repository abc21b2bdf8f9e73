/*
 * Maps figures to logarithmic bins and answers ranks and percentiles from the bins' counts alone.
 * One table of positive edges serves both signs, the negative side mirroring it, and bin_of
 * settles its logarithm's guess against those same edges. locate turns a rank into a bin and a
 * place within it, from which figure_at takes an exact figure or interpolates.
 */
#include "histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace collector {
namespace {

// The edge between bins b - 1 and b on the positive side, 1 <= b <= last_bin + 1; from a table
// made once, since every page asks for thousands of them.
double edge(int b)
{
  static const std::vector<double> edges = [] {
    // Slot 0 stays unused. edge(1) is 0.01, edge(201) is 0.1 and edge(2401), the last, is 10^10.
    std::vector<double> made(histogram::last_bin + 2);
    for (int i = 1; i < static_cast<int>(made.size()); ++i)
      made[static_cast<std::size_t>(i)] =
          histogram::smallest * std::pow(10.0, static_cast<double>(i - 1) / histogram::bins_per_decade);
    return made;
  }();
  return edges[static_cast<std::size_t>(b)];
}

} // namespace

double histogram::low(int bin)
{
  if (bin == 0)
    return -smallest;
  if (bin > 0)
    return edge(bin);
  return bin == -last_bin ? -std::numeric_limits<double>::infinity() : -edge(-bin + 1);
}

double histogram::high(int bin)
{
  if (bin == 0)
    return smallest;
  if (bin > 0)
    return bin == last_bin ? std::numeric_limits<double>::infinity() : edge(bin + 1);
  return -edge(-bin);
}

int histogram::bin_of(double value)
{
  if (std::isnan(value))
    return 0;
  const double magnitude = std::fabs(value);
  int bin = 0;
  if (magnitude >= smallest) {
    const double guess = 1 + std::floor(std::log10(magnitude / smallest) * bins_per_decade);
    // Capped while still a double, because converting infinity or a huge value to int is
    // undefined. For 1.0 the guess is 1 + 2 * 200 = 401, whose low edge is 1.
    bin = static_cast<int>(std::min<double>(guess, last_bin));
    if (value < 0)
      bin = -bin;
  }
  // The logarithm may land one off at an edge: the edges themselves decide.
  while (bin > -last_bin && value < low(bin))
    --bin;
  // This also moves -0.01 from bin -1 to bin 0, as a bin's high edge is excluded.
  while (bin < last_bin && value >= high(bin))
    ++bin;
  return bin;
}

void histogram::add(int bin, std::int64_t n)
{
  counts_[index(bin)] += n;
  count_ += n;
}

// Goes through add so that count_ stays the sum of the bins.
void histogram::set(int bin, std::int64_t n) { add(bin, n - at(bin)); }

double histogram::percentile_rank(double value) const
{
  if (count_ <= 0)
    return 0;
  const std::size_t own = index(bin_of(value));
  std::int64_t below = 0;
  for (std::size_t i = 0; i < own; ++i)
    below += counts_[i];
  // With 3 figures below, 2 in the bin and 10 in all, the rank is 100 * (3 + 1) / 10 = 40.
  return 100.0 * (static_cast<double>(below) + static_cast<double>(counts_[own]) / 2) / static_cast<double>(count_);
}

histogram::position histogram::locate(std::int64_t rank) const
{
  std::int64_t before = 0;
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    // An empty bin can never match here; a rank past the last figure falls through to the last
    // bin.
    if (rank < before + counts_[i])
      return {static_cast<int>(i) - last_bin, rank - before};
    before += counts_[i];
  }
  return {last_bin, 0};
}

double histogram::figure_at(std::int64_t rank, double lowest, double highest, const exact_figure &exact) const
{
  const position p = locate(rank);
  if (exact)
    if (const std::optional<double> figure = exact(p))
      return *figure;
  // Clipping to lowest and highest gives the open-ended bins finite bounds.
  const double from = std::max(low(p.bin), lowest);
  const double to = std::min(high(p.bin), highest);
  const double n = static_cast<double>(std::max<std::int64_t>(at(p.bin), 1));
  // Each figure sits mid-slot: the second of 4 between 100 and 101 gives 100 + 1.5 / 4 = 100.375.
  return std::clamp(from + (to - from) * (static_cast<double>(p.rank_in_bin) + 0.5) / n, lowest, highest);
}

} // namespace collector
