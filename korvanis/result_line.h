#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "units.h"

namespace korvanis {

// What a figure counts, and how wide its column is.
struct figure_unit {
    const char* name;
    std::uint64_t bytes;  // of the Mb in Mb/s; 0 for a time
    std::size_t figure_width;
};

constexpr figure_unit megabytes_per_second{"Mb/s", megabyte, 12};
constexpr figure_unit nanoseconds{"ns", 0, 5};

// "label:   figure unit": the label holds no colon, the figure has two decimals and a
// "." separator whatever the locale.
std::string result_line(std::string_view label, double figure, const figure_unit& unit = megabytes_per_second);

// The figure with two decimals and a "." whatever the locale: "97579.12".
std::string two_decimals(double figure);

// The figure as a line shows it, right-aligned in its unit's column, then the unit: "   97579.12 Mb/s".
std::string figure_column(double figure, const figure_unit& unit);

// The shortest text that reads back as `value` ("4", "0.05").
std::string shortest_text(double value);

// The value the line shows, so that averages are taken over what was printed.
double printed_value(double figure);

}  // namespace korvanis
