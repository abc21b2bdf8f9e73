#pragma once
// The pages' charts, drawn by the server as SVG: no script and no outside resource.

#include "run_validator.h"
#include "statistics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace collector {

// The reports of one test as bars from the lowest average to the highest, with a line where
// `mark` stands when given.
std::string distribution_svg(const distribution &d, std::optional<double> mark, std::string_view title);

struct comparison_bar {
  std::string_view legend;
  std::int32_t percentage;
  std::string_view css_class;
};

// Horizontal bars of percentages, as the graph window computes them, side by side.
std::string comparison_svg(const std::array<comparison_bar, 4> &bars, std::string_view title);

// A measured figure as korvanis prints it, two decimals, and its unit: "97579.12 Mb/s".
std::string measured_text(double value, std::string_view unit);
// A block or cache size in korvanis's units: "512 Kb", "16 Mb", "1.5 Mb".
std::string size_text(std::uint64_t bytes);

// One run's line of figures by block size, in one of eight colours (series-0 ... series-7).
struct curve_series {
  std::string legend;
  std::vector<std::pair<std::uint64_t, double>> points; // bytes, figure
  std::size_t colour = 0;
};
struct cache_mark {
  std::string label; // "L1", "L2", "L3"
  std::uint64_t bytes;
};
// Figures against block size on a log scale, the cache sizes marked, a legend when more than one.
std::string curve_svg(const std::vector<curve_series> &series, const std::vector<cache_mark> &caches,
                      std::string_view unit, std::string_view title);

// The mem kernels: for each label a bar per series, the figure written at its end.
struct bar_series {
  std::string legend;
  std::vector<double> values; // one per label, 0 when absent
  std::size_t colour = 0;
};
std::string kernel_bars_svg(const std::vector<std::string> &labels, const std::vector<bar_series> &series,
                            std::string_view unit, std::string_view title);

// Test 10's pairs as a matrix by CPU number, each pair in both of its cells, from light (the
// lowest pair) to dark (the highest), the scale written below.
std::string heat_map_svg(const std::vector<run_pair> &pairs, std::string_view title);

} // namespace collector
