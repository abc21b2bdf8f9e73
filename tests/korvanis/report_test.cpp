// The text lines as the front-end and a reader see them.

#include <string>

#include <gtest/gtest.h>

#include "result_line.h"

namespace {

// Checks the exact text korvanis::result_line builds from a label, a figure and a unit, including
// the padding and the rounding to two decimals.
struct line_case {
    const char* label;
    double figure;
    const korvanis::figure_unit* unit;
    const char* expected;
};

// googletest calls this to show a parameter, which would otherwise appear as raw bytes.
void PrintTo(const line_case& c, std::ostream* os) { *os << c.expected; }

class result_lines : public ::testing::TestWithParam<line_case> {};

TEST_P(result_lines, LabelColonBlanksFigureUnit)
{
    const line_case& c = GetParam();
    EXPECT_EQ(korvanis::result_line(c.label, c.figure, *c.unit), c.expected);
}

// 38788.125 is exact in binary, so its case fixes how a tie rounds: up to 38788.13, where printf's
// usual round-to-even would give 38788.12.
INSTANTIATE_TEST_SUITE_P(
    BothUnits, result_lines,
    ::testing::Values(line_case{"Block 16 Kb", 97579.123, &korvanis::megabytes_per_second, "Block 16 Kb:        97579.12 Mb/s"},
                      line_case{"Copy", 38788.125, &korvanis::megabytes_per_second, "Copy:               38788.13 Mb/s"},
                      line_case{"Block 1048576 Kb", 5.0, &korvanis::megabytes_per_second, "Block 1048576 Kb:        5.00 Mb/s"},
                      line_case{"Block 16 Kb", 1.234, &korvanis::nanoseconds, "Block 16 Kb:     1.23 ns"},
                      line_case{"Block 65536 Kb", 115.061, &korvanis::nanoseconds, "Block 65536 Kb:  115.06 ns"}));

}  // namespace
