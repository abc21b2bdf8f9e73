#pragma once
// The pages' charts, drawn by the server as SVG: no script and no outside resource.

#include "statistics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A figure of the statistics: two decimals at most, trailing zeros dropped.
std::string figure_text(double value);
// A report's own average as it was sent: the fewest digits that read back as the same number.
std::string exact_text(double value);

} // namespace collector
