/*
 * Follows the evaluation of one test's output, first in pieces and then whole. CUT_INTERS takes
 * the number text out of a line, TEXT_TO_NUMBER turns it into a value, and AVERAGE_TEXT formats
 * the mean for the report. TRAITEMENT_TEST does the complete job: it picks the lines holding the
 * test's filter, averages their numbers, appends two lines to the report and stores the truncated
 * mean in the global RESULTAT. Because that table is shared, the tests that change it reset it
 * before and after.
 */
#include "traitement_test.h"

#include "front_error.h"
#include "test_catalogue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <vector>

namespace {

using namespace std::string_literals;

TTextLines LIST_OF(const std::vector<std::string> &LINES)
{
  TTextLines LIST;
  for (const std::string &LINE : LINES)
    LIST.ADD(LINE);
  return LIST;
}

TEST(CutInters, TakesFromAfterTheFirstColonToBeforeTheCharacterInFrontOfTheFirstMb)
{
  struct TCase {
    std::string LINE;
    std::string INTERS;
  };
  // The search for "Mb" takes the first one in the line and respects case, so "MB" is passed over.
  // In "a: Mb" the dropped character is the blank, leaving nothing; in "a:Mb" there is nothing
  // between colon and unit. In "2 Mb block: 512.5 Mb" the first "Mb" stands before the colon, so
  // the result is empty although a number follows.
  const TCase CASES[] = {
      {"run A: 4000.25 Mb", " 4000.25"},
      {"run C:4000.25Mb", "4000.2"}, // the character in front of "Mb" is always dropped
      {"a: 5 Mb x: 6 Mb", " 5"},
      {"a:  Mb", " "},
      {"a: Mb", ""},
      {"a:Mb", ""},
      {"note: see manual", ""},
      {"2 Mb block: 512.5 Mb", ""},
      {"no colon 5 Mb", ""},
      {"AVERAGE: 2999.75 MB and Mb", " 2999.75 MB and"},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(CUT_INTERS(CASE.LINE), CASE.INTERS) << CASE.LINE;
}

TEST(TextToNumber, AcceptsOneDecimalNumberBetweenControlCharacters)
{
  struct TCase {
    std::string TEXT;
    long double VALUE;
  };
  // Blanks and control characters are stripped at both ends. Values are compared exactly as long
  // double, so -3.7 has to be read at that precision; a detour through double would fail wherever
  // long double is wider.
  const TCase CASES[] = {
      {"512.5", 512.5L},
      {"+512.5", 512.5L},
      {"5.125E2", 512.5L},
      {"5125e-1", 512.5L},
      {" 512.5 ", 512.5L},
      {"\t512.5\t", 512.5L},
      {"\x01\x1F 512.5\n\r", 512.5L},
      {"-3.7", -3.7L},
      {".5", 0.5L},
      {"5.", 5.0L},
      {"0", 0.0L},
      {"1E+3", 1000.0L},
      {"00042", 42.0L},
  };
  for (const TCase &CASE : CASES) {
    const std::optional<long double> VALUE = TEXT_TO_NUMBER(CASE.TEXT);
    ASSERT_TRUE(VALUE.has_value()) << CASE.TEXT;
    EXPECT_EQ(*VALUE, CASE.VALUE) << CASE.TEXT;
  }
}

TEST(TextToNumber, RejectsAnythingElse)
{
  // Some literals are split on purpose: a hex escape takes in the digits after it, so "\xA0" must
  // end before "512", and "\0" followed by 2 would be read as a single octal escape. Bytes 0x7F
  // and 0xA0 are not stripped as blanks are. 1e99999 is well formed but beyond the range of long
  // double, and is refused, not turned into infinity.
  const std::string CASES[] = {
      "",
      " \t",
      "5,5",
      "1,000",
      "1 000",
      "512.5 Mb",
      "512.5M",
      ".",
      "+",
      "-",
      "e5",
      "1e",
      "1e+",
      "++1",
      "+-1",
      "1.2.3",
      "inf",
      "nan",
      "0x10",
      "\xA0"
      "512",
      "512\x7F",
      "1\0"s
      "2",
      "1e99999",
      "\xC3\xA9",
  };
  for (const std::string &TEXT : CASES)
    EXPECT_FALSE(TEXT_TO_NUMBER(TEXT).has_value()) << testing::PrintToString(TEXT);
}

TEST(AverageText, FifteenDecimalsWithoutTrailingZerosOrExponentAtTheEnds)
{
  struct TCase {
    long double AVERAGE;
    std::string TEXT;
  };
  // The casts to double bring in that type's rounding error, which 15 decimals make visible for
  // 4853.31 but not for -3.7. The limits are uneven by sign: the small one applies to positive
  // values, so -0.000001 stays plain and -1e-20 rounds to "-0". The minus sign counts among the 16
  // characters, so -100000000000000 switches to an exponent while 100000000000000 would have just
  // 15.
  const TCase CASES[] = {
      {1000.5L, "1000.5"},
      {2049.0L, "2049"},
      {0.0L, "0"},
      {static_cast<double>(4853.31), "4853.3100000000004"},
      {static_cast<double>(-3.7), "-3.7"},
      {0.1234567890123456L, "0.123456789012346"},
      {0.00001L, "0.00001"},
      {-0.000001L, "-0.000001"},
      {-1e-20L, "-0"},
      {999999999999999.0L, "999999999999999"},
      {-99999999999999.0L, "-99999999999999"},
      // Exponent notation: positive and below 0.00001, or 16 characters in front of the point.
      {0.000009L, "9e-06"},
      {1.5e-6L, "1.5e-06"},
      {1e15L, "1e+15"},
      {1234567890123456.75L, "1.234567890123457e+15"},
      {-100000000000000.0L, "-1e+14"},
      {1e300L, "1e+300"},
      {std::numeric_limits<long double>::max(), "1.189731495357232e+4932"},
      {std::numeric_limits<long double>::infinity(), "inf"},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(AVERAGE_TEXT(CASE.AVERAGE), CASE.TEXT);
}

// The program runs under the user's locale; a decimal comma there changes nothing here.
TEST(NumberRules, IgnoreTheLocale)
{
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string FORMER = std::setlocale(LC_NUMERIC, nullptr);
  const char *COMMA_LOCALE = nullptr;
  for (const char *NAME : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if ((COMMA_LOCALE = std::setlocale(LC_NUMERIC, NAME)) != nullptr)
      break;
  if (COMMA_LOCALE == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Results are gathered first and checked after the locale is restored, so the comma is in force
  // just for the calls under test.
  const std::optional<long double> VALUE = TEXT_TO_NUMBER("4000.25");
  const std::string TEXT = AVERAGE_TEXT(1000.5L), SMALL = AVERAGE_TEXT(1.5e-6L);
  const bool COMMA_REJECTED = !TEXT_TO_NUMBER("4000,25").has_value();
  std::setlocale(LC_NUMERIC, FORMER.c_str());
  EXPECT_EQ(VALUE, 4000.25L);
  EXPECT_TRUE(COMMA_REJECTED);
  EXPECT_EQ(TEXT, "1000.5");
  EXPECT_EQ(SMALL, "1.5e-06");
}

// Every test starts from the initial results table and leaves it so.
class TraitementTest : public ::testing::Test {
protected:
  void SetUp() override { RESULTAT = TResultat{}; }
  void TearDown() override { RESULTAT = TResultat{}; }
};

TEST_F(TraitementTest, AppendsTheTwoLinesAndStoresTheTruncatedAverage)
{
  struct TCase {
    std::int32_t NO;
    std::vector<std::string> OUTPUT;
    std::string AVERAGE;
    std::int32_t STORED;
  };
  // CUT_INTERS drops the blank before "Mb"; the 300 blanks and 300 tabs around the number are left
  // for TEXT_TO_NUMBER to strip.
  const std::string WIDE = "wide:" + std::string(300, ' ') + "4000.25" + std::string(300, '\t') + " Mb";
  // In the first case 4000.25 and 4100.75 add up to 8101, the mean is 4050.5, and 4050 is stored.
  // Truncation goes towards zero, so -3.7 gives -3. It also comes before the range check:
  // 2147483647.5 still fits as 2147483647. "run C:4000.25Mb" loses its 5, and the mean 4000.2
  // appears with the digits of the nearest double. In test 6 the filter respects case, so one line
  // of four counts.
  const TCase CASES[] = {
      {1, {"Sample output of test 1", "", "run A: 4000.25 Mb", "run B: 4100.75 Mb"}, "4050.5", 4050},
      {3, {"copy: 3000.5 Mb", "AVERAGE: 2999.75 Mb"}, "2999.75", 2999},
      {1, {"x: 4853.31 Mb"}, "4853.3100000000004", 4853},
      {2, {"run C:4000.25Mb"}, "4000.199999999999818", 4000},
      {4, {"run: 100 Mb then: 900 Mb"}, "100", 100},
      {5, {"a: 10 Mb", "AVERAGE: 20 Mb"}, "15", 15}, // a mark test counts "AVERAGE:" lines too
      {6, {"average: 5 Mb", "AVERAGE: 7 Mb", "Average: 9 Mb", "copy: 1 Mb"}, "7", 7},
      {1, {"a: 1 Mb", "b: 2 Mb", "c: 6 Mb"}, "3", 3},
      {1, {"c: 6 Mb", "b: 2 Mb", "a: 1 Mb"}, "3", 3},
      {1, {"a: +512.5 Mb", "b: 5.125E2 Mb", "c: \t512.5 \t Mb"}, "512.5", 512},
      {1, {"a: 4050.9 Mb"}, "4050.900000000000091", 4050},
      {1, {"a: -3.7 Mb"}, "-3.7", -3},
      {1, {"a\0b: 12 Mb"s}, "12", 12},
      {1, {WIDE}, "4000.25", 4000}, // the whole number text counts, however long
      {1, {"a: 2147483647.5 Mb"}, "2147483647.5", 2147483647},
      {1, {"a: -2147483648.5 Mb"}, "-2147483648.5", -2147483647 - 1},
  };
  for (const TCase &CASE : CASES) {
    SCOPED_TRACE(CASE.OUTPUT.front());
    RESULTAT = TResultat{};
    TTextLines TOTAL = LIST_OF({"header"});
    TRAITEMENT_TEST(CASE.NO, LIST_OF(CASE.OUTPUT), TOTAL);
    EXPECT_EQ(TOTAL.TEXT(), "header\nTest : " + std::to_string(CASE.NO) + "\nAverage=" + CASE.AVERAGE + "\n");
    // A fresh table with one element changed: comparing it whole also shows that no other test's
    // result moved, including the -99 of test 1.
    TResultat EXPECTED;
    EXPECTED[CASE.NO] = CASE.STORED;
    EXPECT_EQ(RESULTAT.ELEMENTS, EXPECTED.ELEMENTS);
  }
}

TEST_F(TraitementTest, AFailureLeavesTheResultAndSaysWhy)
{
  struct TCase {
    std::int32_t NO;
    std::vector<std::string> OUTPUT;
    std::string APPENDED; // what TOTAL gained before the failure
    std::string REASON;   // part of the message
  };
  const TCase CASES[] = {
      {1, {"note: see manual"}, "", "line 1: no number between"},
      {1, {"2 Mb block: 512.5 Mb"}, "", "line 1: no number between"},
      {2, {"a: 1 Mb", "", "b: 5,5 Mb"}, "", "line 3: \" 5,5\" is not a number"},
      {1, {"a: 1,000 Mb"}, "", "is not a number"},
      {1, {"a: 1e5000 Mb"}, "", "is not a number"},
      {1,
       {"a: 1\0"
        "2 Mb"s},
       "",
       "\" 1?2\" is not a number"},
      // No counted line: no average, and the report gains nothing for this test.
      {3, {"copy: 1 Mb", "average: 2 Mb"}, "", "Test 3: no line of the output holds \"AVERAGE:\""},
      {1, {"header only", ""}, "", "Test 1: no line of the output holds \":\""},
      {1, {}, "", "no line of the output"},
      {0, {"a: 1 Mb"}, "", "There is no test 0"},
      {7, {"a: 1 Mb"}, "", "There is no test 7"},
      // An average that does not fit: both lines are written first.
      {1, {"a: 3000000000 Mb"}, "Test : 1\nAverage=3000000000\n", "does not fit"},
      {1, {"a: 2147483648 Mb"}, "Test : 1\nAverage=2147483648\n", "does not fit"},
      {6, {"AVERAGE: -2147483649 Mb"}, "Test : 6\nAverage=-2147483649\n", "does not fit"},
      {1, {"a: 1e308 Mb", "b: 1e308 Mb"}, "Test : 1\nAverage=inf\n", "does not fit"},
  };
  for (const TCase &CASE : CASES) {
    SCOPED_TRACE(CASE.REASON);
    RESULTAT = TResultat{};
    // The value 1234 differs from the initial content, so a failure that clears or overwrites the
    // element is noticed. Tests 0 and 7 have no element, and indexing them would throw.
    if (TEST_OF_NUMBER(CASE.NO) != nullptr)
      RESULTAT[CASE.NO] = 1234;
    const TResultat FORMER = RESULTAT;
    TTextLines TOTAL = LIST_OF({"header"});
    try {
      TRAITEMENT_TEST(CASE.NO, LIST_OF(CASE.OUTPUT), TOTAL);
      ADD_FAILURE() << "no failure";
    } catch (const EFrontError &ERROR) {
      EXPECT_NE(std::string(ERROR.what()).find(CASE.REASON), std::string::npos) << ERROR.what();
    }
    EXPECT_EQ(TOTAL.TEXT(), "header\n" + CASE.APPENDED);
    EXPECT_EQ(RESULTAT.ELEMENTS, FORMER.ELEMENTS);
  }
}

TEST_F(TraitementTest, AMillionCountedLines)
{
  std::string OUTPUT;
  // Half the lines hold 1000 and half 3000, so the sum is 2000000000 and the mean exactly 2000.
  // The endings alternate as well, and no CR may stay behind to spoil a line.
  for (int I = 0; I < 1000000; ++I)
    OUTPUT += I % 2 == 0 ? "run: 1000 Mb\r\n" : "run: 3000 Mb\n";
  TTextLines TOTAL;
  TRAITEMENT_TEST(4, TTextLines::FROM_BYTES(OUTPUT), TOTAL);
  EXPECT_EQ(TOTAL.TEXT(), "Test : 4\nAverage=2000\n");
  EXPECT_EQ(RESULTAT[4], 2000);
}

} // namespace
