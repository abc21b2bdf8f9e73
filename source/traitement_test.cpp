#include "traitement_test.h"

#include "front_error.h"
#include "test_catalogue.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

bool IS_DIGIT(char C) { return C >= '0' && C <= '9'; }

bool IS_TRIMMED(char C) { return static_cast<unsigned char>(C) <= 32; }

std::size_t SKIP_DIGITS(std::string_view TEXT, std::size_t I)
{
  while (I < TEXT.size() && IS_DIGIT(TEXT[I]))
    ++I;
  return I;
}

// [+-] digits [. digits] [(E|e) [+-] digits], with at least one digit before the exponent.
bool IS_DECIMAL_NUMBER(std::string_view TEXT)
{
  std::size_t I = 0;
  if (I < TEXT.size() && (TEXT[I] == '+' || TEXT[I] == '-'))
    ++I;
  std::size_t MANTISSA_START = I;
  I = SKIP_DIGITS(TEXT, I);
  std::size_t DIGITS = I - MANTISSA_START;
  if (I < TEXT.size() && TEXT[I] == '.') {
    std::size_t FRACTION_START = ++I;
    I = SKIP_DIGITS(TEXT, I);
    DIGITS += I - FRACTION_START;
  }
  if (DIGITS == 0)
    return false;
  if (I < TEXT.size() && (TEXT[I] == 'E' || TEXT[I] == 'e')) {
    ++I;
    if (I < TEXT.size() && (TEXT[I] == '+' || TEXT[I] == '-'))
      ++I;
    std::size_t EXPONENT_START = I;
    I = SKIP_DIGITS(TEXT, I);
    if (I == EXPONENT_START)
      return false;
  }
  return I == TEXT.size();
}

void DROP_TRAILING_ZEROS(std::string &TEXT)
{
  if (TEXT.find('.') == std::string::npos)
    return;
  while (TEXT.back() == '0')
    TEXT.pop_back();
  if (TEXT.back() == '.')
    TEXT.pop_back();
}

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
  if (COLON == std::string_view::npos || MB == std::string_view::npos || MB < COLON + 3)
    return {};
  return LINE.substr(COLON + 1, MB - COLON - 2);
}

std::optional<long double> TEXT_TO_NUMBER(std::string_view INTERS)
{
  while (!INTERS.empty() && IS_TRIMMED(INTERS.front()))
    INTERS.remove_prefix(1);
  while (!INTERS.empty() && IS_TRIMMED(INTERS.back()))
    INTERS.remove_suffix(1);
  if (!IS_DECIMAL_NUMBER(INTERS))
    return std::nullopt;
  if (INTERS.front() == '+')
    INTERS.remove_prefix(1); // from_chars takes no plus sign
  // from_chars ignores the locale, so "." stays the separator whatever the user's settings.
  long double VALUE = 0;
  auto [END, ERROR] = std::from_chars(INTERS.data(), INTERS.data() + INTERS.size(), VALUE);
  if (ERROR != std::errc{} || END != INTERS.data() + INTERS.size())
    return std::nullopt;
  return VALUE;
}

// Exponent notation, for averages above 0 and below 0.00001 and for those with 16 or more
// characters in front of the point: the mantissa with at most 15 decimals, trailing zeros
// and point removed, then "e", the exponent's sign and at least two digits ("1.5e-06").
std::string AVERAGE_TEXT(long double AVERAGE)
{
  // Wide enough for any quotient of two 8-byte floats; anything wider goes to exponent form.
  char BUFFER[512];
  auto FIXED = std::to_chars(BUFFER, BUFFER + sizeof BUFFER, AVERAGE, std::chars_format::fixed, 15);
  std::string TEXT(BUFFER, FIXED.ec == std::errc{} ? FIXED.ptr : BUFFER);
  const std::size_t POINT = TEXT.find('.');
  const bool TINY = AVERAGE > 0 && AVERAGE < 0.00001L;
  const bool WIDE = FIXED.ec != std::errc{} || (POINT != std::string::npos && POINT >= 16);
  if (!TINY && !WIDE) {
    DROP_TRAILING_ZEROS(TEXT);
    return TEXT;
  }
  auto SCIENTIFIC = std::to_chars(BUFFER, BUFFER + sizeof BUFFER, AVERAGE, std::chars_format::scientific, 15);
  std::string_view WHOLE(BUFFER, static_cast<std::size_t>(SCIENTIFIC.ptr - BUFFER));
  const std::size_t E = WHOLE.find('e');
  std::string MANTISSA(WHOLE.substr(0, E));
  DROP_TRAILING_ZEROS(MANTISSA);
  return MANTISSA + std::string(WHOLE.substr(E == std::string_view::npos ? WHOLE.size() : E));
}

bool FITS_RESULTAT(long double AVERAGE)
{
  // Truncation toward zero must land in the 32-bit range; NaN fails both comparisons.
  constexpr long double LOWEST = static_cast<long double>(std::numeric_limits<std::int32_t>::min()) - 1;
  constexpr long double HIGHEST = static_cast<long double>(std::numeric_limits<std::int32_t>::max()) + 1;
  return AVERAGE > LOWEST && AVERAGE < HIGHEST;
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
  // Without a counted line there is no average: fail before the report gains a "Test : " line.
  if (NB_SOMME == 0)
    throw EFrontError(TEST_NAME(NO) + ": no line of the output holds \"" + std::string(TEST->FILTER()) + "\"");

  TOTAL.ADD(std::string(TEST_LINE_PREFIX) + std::to_string(NO));
  const long double AVERAGE = static_cast<long double>(SOMME) / static_cast<long double>(NB_SOMME);
  const std::string TEXT = AVERAGE_TEXT(AVERAGE);
  TOTAL.ADD(std::string(AVERAGE_LINE_PREFIX) + TEXT);
  if (!FITS_RESULTAT(AVERAGE))
    throw EFrontError(TEST_NAME(NO) + ": the average " + TEXT + " does not fit the results table");
  RESULTAT[NO] = static_cast<std::int32_t>(AVERAGE);
}
