#pragma once
// The rules for the report's numbers: how a figure is read (the benchmark's output and the
// report's averages alike), how an average is written, and what the results table holds.

#include <optional>
#include <string>
#include <string_view>

namespace report {

// `text`, with bytes 0 to 32 trimmed at both ends, as one decimal number ("." only, optional
// sign and exponent); nullopt when it is anything else or out of range. The locale plays no part.
std::optional<long double> text_to_number(std::string_view text);

// Fixed point with at most 15 decimals, trailing zeros and point removed; exponent notation
// for averages above 0 and below 0.00001 and for those with 16 or more characters in front of
// the point.
std::string average_text(long double average);

// Whether `average`, truncated toward zero, fits the results table's 32 bits; false for NaN.
bool fits_results_table(long double average);

} // namespace report
