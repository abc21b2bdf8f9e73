// The chart's percentages and bar rectangles, apart from the window.
#include "graph_chart.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

// Edges are inclusive, so the lowest row a bar may reach is 550.
const BRect VIEW_BOUNDS(0, 0, 500, 550);

// Rectangles are compared as text, which keeps the tables short and makes a mismatch readable.
std::string TEXT_OF(BRect R)
{
  std::ostringstream OUT;
  OUT << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom;
  return OUT.str();
}

TEST(UserPercentage, TruncatesTheShareOfTheFirstReference)
{
  constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
  struct TCase {
    std::int32_t RESULT;
    std::int32_t NOTEST;
    std::int32_t PERCENT;
  };
  // The result times 100 is divided by the test's first reference and cut toward zero: 250000 /
  // 7889 is 31.69 and gives 31, and -7888 gives -99, not -100.
  const TCase CASES[] = {
      {2500, 1, 31},
      {7889, 1, 100},
      {7888, 1, 99},
      {0, 1, 0},
      {8729, 2, 100},
      {1247, 3, 100},
      {8632, 4, 100},
      {10915, 5, 100},
      {1392, 6, 100},
      {2784, 6, 200},
      {-7888, 1, -99},
      {-3, 6, 0},
      // Past 21474836 the product no longer fits 32 bits; the quotient still does.
      {21474837, 1, 272212},
      {MAX, 1, 27221240},
      {MAX, 3, 172212000},
      {MIN, 3, -172212000},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(USER_PERCENTAGE(CASE.RESULT, CASE.NOTEST), CASE.PERCENT) << CASE.RESULT << " in test " << CASE.NOTEST;
}

TEST(BarRect, StandsOnItsGroupsBaselineOneUnitPerPercent)
{
  struct TCase {
    std::int32_t COL, NOTEST, VALUE;
    const char *RECT;
  };
  // Series start 30 apart from 40, even tests 200 further right, and each pair of tests has its
  // baseline 120 lower, from 250. Series 2 of test 2 at 21 percent: left 40 + 30 + 200 = 270, top
  // 250 - 21 = 229.
  const TCase CASES[] = {
      {3, 1, 31, "100, 219, 120, 250"}, {1, 1, 100, "40, 150, 60, 250"},   {2, 2, 21, "270, 229, 290, 250"},
      {4, 3, 5, "130, 365, 150, 370"},  {1, 4, 100, "240, 270, 260, 370"}, {3, 5, 0, "100, 490, 120, 490"},
      {4, 6, 5, "330, 485, 350, 490"},  {3, 3, 250, "100, 120, 120, 370"},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(TEXT_OF(BAR_RECT(CASE.COL, CASE.NOTEST, CASE.VALUE, VIEW_BOUNDS)), CASE.RECT)
        << "series " << CASE.COL << " of test " << CASE.NOTEST << " at " << CASE.VALUE;
}

TEST(BarRect, StaysInsideTheViewHoweverLargeOrNegative)
{
  struct TCase {
    std::int32_t NOTEST, VALUE;
    const char *RECT;
  };
  // 250 percent just reaches row 0 and 251 is held there. A negative bar hangs below its baseline:
  // -61 from 490 would end at 551 and stops at 550.
  const TCase CASES[] = {
      {1, 250, "100, 0, 120, 250"},
      {1, 251, "100, 0, 120, 250"},
      {6, std::numeric_limits<std::int32_t>::max(), "300, 0, 320, 490"},
      {1, -30, "100, 250, 120, 280"},
      {5, -61, "100, 490, 120, 550"},
      {2, std::numeric_limits<std::int32_t>::min(), "300, 250, 320, 550"},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(TEXT_OF(BAR_RECT(3, CASE.NOTEST, CASE.VALUE, VIEW_BOUNDS)), CASE.RECT) << CASE.VALUE;
}

TEST(CaptionPoint, SitsTenBelowAndRightOfTheGroup)
{
  // The first group starts at 40 with its baseline at 250, hence 50 and 260.
  const char *POINTS[] = {"50 260", "250 260", "50 380", "250 380", "50 500", "250 500"};
  for (std::int32_t NOTEST = 1; NOTEST <= 6; ++NOTEST) {
    const BPoint P = CAPTION_POINT(NOTEST);
    std::ostringstream OUT;
    OUT << P.x << " " << P.y;
    EXPECT_EQ(OUT.str(), POINTS[NOTEST - 1]);
  }
}

} // namespace
