#pragma once
// Turns one benchmark test's output into its average: two report lines and RESULTAT.

#include "text_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number text of a counted line: after its first ":", up to but not including the
// one character in front of its first "Mb". Empty when the line holds no such span.
std::string_view CUT_INTERS(std::string_view LINE);

// INTERS, with bytes 0 to 32 trimmed at both ends, as one decimal number ("." only,
// optional sign and exponent); nullopt when it is anything else or out of range.
std::optional<long double> TEXT_TO_NUMBER(std::string_view INTERS);

// Fixed point with at most 15 decimals, trailing zeros and point removed; see the .cpp
// for when exponent notation is used instead.
std::string AVERAGE_TEXT(long double AVERAGE);

// The two report lines of a test: "Test : NO", then "Average=" and its average.
inline constexpr std::string_view TEST_LINE_PREFIX = "Test : ";
inline constexpr std::string_view AVERAGE_LINE_PREFIX = "Average=";

// Whether AVERAGE, truncated toward zero, fits the results table's 32 bits; false for NaN.
bool FITS_RESULTAT(long double AVERAGE);

// Averages the lines of RESULT that count for test NO, appends "Test : NO" and
// "Average=..." to TOTAL and stores the truncated average in RESULTAT[NO].
// Throws EFrontError when a counted line holds no number (TOTAL and RESULTAT untouched),
// when no line counts (likewise), or when the average does not fit a 32-bit integer
// (both lines appended, RESULTAT untouched).
void TRAITEMENT_TEST(std::int32_t NO, const TTextLines &RESULT, TTextLines &TOTAL);
