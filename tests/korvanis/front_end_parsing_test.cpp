// The front-end's own parser reads korvanis's real output: no failure, and the same average.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "korvanis_run.h"
#include "test_catalogue.h"
#include "text_lines.h"
#include "traitement_test.h"

namespace {

// What korvanis printed, averaged the way the front-end is meant to: every block of a
// mark test, the AVERAGE line of a mem test.
double printed_average(int test, const std::string& output)
{
    double sum = 0;
    int count = 0;
    for (const std::string& line : lines_of(output)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || (test % 3 == 0 && line.rfind("AVERAGE:", 0) != 0))
            continue;
        sum += std::stod(line.substr(colon + 1));
        ++count;
    }
    EXPECT_GT(count, 0);
    return sum / count;
}

class front_end_parsing : public ::testing::TestWithParam<int> {};

TEST_P(front_end_parsing, AverageAgreesWithTheFiguresPrinted)
{
    const int test = GetParam();
    const korvanis_result result = run_korvanis({"-b" + std::to_string(test), "-g0.02", "-m1"});
    ASSERT_EQ(result.status, 0) << result.err;

    RESULTAT = TResultat{};
    TTextLines total;
    ASSERT_NO_THROW(TRAITEMENT_TEST(test, TTextLines::FROM_BYTES(result.out), total)) << result.out;
    ASSERT_EQ(total.COUNT(), 2u);
    EXPECT_EQ(total.LINE(0), "Test : " + std::to_string(test));
    const std::string average_line(total.LINE(1));
    ASSERT_EQ(average_line.rfind("Average=", 0), 0u) << average_line;

    const double expected = printed_average(test, result.out);
    EXPECT_NEAR(std::stod(average_line.substr(8)), expected, 1e-9 * expected) << result.out;
    EXPECT_EQ(RESULTAT[test], static_cast<std::int32_t>(std::trunc(expected)));
}

INSTANTIATE_TEST_SUITE_P(AllTests, front_end_parsing, ::testing::Range(1, 7));

}  // namespace
