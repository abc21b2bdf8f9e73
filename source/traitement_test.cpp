/*
 * Turns one test's output into an average for the report and the results table. The test's filter
 * picks the lines that count, CUT_INTERS takes the figure out of each, and the sum is divided by
 * their number. A counted line without a readable figure stops the whole test with an error
 * instead of being skipped.
 */
#include "traitement_test.h"

#include "front_error.h"
#include "result_file.h"
#include "test_catalogue.h"

#include <cstddef>

namespace {

// A line as a message can show it: printable ASCII, shortened.
std::string EXCERPT(std::string_view TEXT)
{
  constexpr std::size_t SHOWN = 40;
  std::string RESULT;
  for (char C : TEXT.substr(0, SHOWN))
    RESULT += (C >= 32 && C < 127) ? C : '?';
  if (TEXT.size() > SHOWN)
    RESULT += "...";
  return RESULT;
}

std::string TEST_NAME(std::int32_t NO) { return "Test " + std::to_string(NO); }

} // namespace

std::string_view CUT_INTERS(std::string_view LINE)
{
  const std::size_t COLON = LINE.find(':');
  const std::size_t MB = LINE.find("Mb");
  // At least two characters must lie between the colon and "Mb", so that one is left after the cut
  // below.
  if (COLON == std::string_view::npos || MB == std::string_view::npos || MB < COLON + 3)
    return {};
  // Leaves out the character just before "Mb": in "Copy: 512 Mb/s" the colon is at 4 and "Mb" at
  // 10, so four characters from 5 give " 512".
  return LINE.substr(COLON + 1, MB - COLON - 2);
}

void TRAITEMENT_TEST(std::int32_t NO, const TTextLines &RESULT, TTextLines &TOTAL)
{
  const TTestEntry *TEST = TEST_OF_NUMBER(NO);
  if (TEST == nullptr)
    throw EFrontError("There is no test " + std::to_string(NO));

  // The sum is kept in 8 bytes; each addition runs in extended precision first.
  double SOMME = 0;
  std::int64_t NB_SOMME = 0;
  for (std::size_t NO_LIGNE = 0; NO_LIGNE < RESULT.COUNT(); ++NO_LIGNE) {
    const std::string_view LINE = RESULT.LINE(NO_LIGNE);
    if (LINE.find(TEST->FILTER()) == std::string_view::npos)
      continue;
    const std::string_view INTERS = CUT_INTERS(LINE);
    const std::optional<long double> NUMBER = TEXT_TO_NUMBER(INTERS);
    if (!NUMBER) {
      const std::string WHERE = TEST_NAME(NO) + ", output line " + std::to_string(NO_LIGNE + 1) + ": ";
      if (INTERS.empty())
        throw EFrontError(WHERE + "no number between \":\" and \"Mb\" in \"" + EXCERPT(LINE) + "\"");
      throw EFrontError(WHERE + "\"" + EXCERPT(INTERS) + "\" is not a number");
    }
    SOMME = static_cast<double>(static_cast<long double>(SOMME) + *NUMBER);
    ++NB_SOMME;
  }
  // Without a counted line there is no average: fail before the report gains the test's lines.
  if (NB_SOMME == 0)
    throw EFrontError(TEST_NAME(NO) + ": no line of the output holds \"" + std::string(TEST->FILTER()) + "\"");

  TOTAL.ADD(report::test_line(NO));
  const long double AVERAGE = static_cast<long double>(SOMME) / static_cast<long double>(NB_SOMME);
  const std::string TEXT = AVERAGE_TEXT(AVERAGE);
  TOTAL.ADD(report::average_line(AVERAGE));
  // Tested before the conversion, which is undefined for a value outside the integer's range. The
  // report already holds both lines when this throws, while RESULTAT keeps its former value.
  if (!FITS_RESULTAT(AVERAGE))
    throw EFrontError(TEST_NAME(NO) + ": the average " + TEXT + " does not fit the results table");
  // The cast drops the fraction: 812.9 is stored as 812.
  RESULTAT[NO] = static_cast<std::int32_t>(AVERAGE);
}
