#pragma once
// Turns one benchmark test's output into its average: two report lines and RESULTAT.

#include "report_numbers.h"
#include "text_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number text of a counted line: after its first ":", up to but not including the
// one character in front of its first "Mb". Empty when the line holds no such span.
std::string_view CUT_INTERS(std::string_view LINE);

// The report's number rules (report/report_numbers.h) under the front-end's names: INTERS read
// as one decimal number, the text of an average, and whether it fits RESULTAT.
inline std::optional<long double> TEXT_TO_NUMBER(std::string_view INTERS) { return report::text_to_number(INTERS); }
inline std::string AVERAGE_TEXT(long double AVERAGE) { return report::average_text(AVERAGE); }
inline bool FITS_RESULTAT(long double AVERAGE) { return report::fits_results_table(AVERAGE); }

// Averages the lines of RESULT that count for test NO, appends the report's two lines of the
// test (report::test_line, report::average_line) to TOTAL and stores the truncated average in
// RESULTAT[NO].
// Throws EFrontError when a counted line holds no number (TOTAL and RESULTAT untouched),
// when no line counts (likewise), or when the average does not fit a 32-bit integer
// (both lines appended, RESULTAT untouched).
void TRAITEMENT_TEST(std::int32_t NO, const TTextLines &RESULT, TTextLines &TOTAL);
