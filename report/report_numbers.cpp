#include "report_numbers.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

namespace report {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_trimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::size_t skip_digits(std::string_view text, std::size_t i)
{
  while (i < text.size() && is_digit(text[i]))
    ++i;
  return i;
}

// [+-] digits [. digits] [(E|e) [+-] digits], with at least one digit before the exponent.
bool is_decimal_number(std::string_view text)
{
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  const std::size_t mantissa_start = i;
  i = skip_digits(text, i);
  std::size_t digits = i - mantissa_start;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction_start = ++i;
    i = skip_digits(text, i);
    digits += i - fraction_start;
  }
  if (digits == 0)
    return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    const std::size_t exponent_start = i;
    i = skip_digits(text, i);
    if (i == exponent_start)
      return false;
  }
  return i == text.size();
}

void drop_trailing_zeros(std::string &text)
{
  if (text.find('.') == std::string::npos)
    return;
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
}

} // namespace

std::optional<long double> text_to_number(std::string_view text)
{
  while (!text.empty() && is_trimmed(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_trimmed(text.back()))
    text.remove_suffix(1);
  if (!is_decimal_number(text))
    return std::nullopt;
  if (text.front() == '+')
    text.remove_prefix(1); // from_chars takes no plus sign
  long double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The exponent form: the mantissa with at most 15 decimals, trailing zeros and point removed,
// then "e", the exponent's sign and at least two digits ("1.5e-06").
std::string average_text(long double average)
{
  // Wide enough for any quotient of two 8-byte floats; anything wider goes to exponent form.
  char buffer[512];
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, average, std::chars_format::fixed, 15);
  std::string text(buffer, fixed.ec == std::errc{} ? fixed.ptr : buffer);
  const std::size_t point = text.find('.');
  const bool tiny = average > 0 && average < 0.00001L;
  const bool wide = fixed.ec != std::errc{} || (point != std::string::npos && point >= 16);
  if (!tiny && !wide) {
    drop_trailing_zeros(text);
    return text;
  }
  auto scientific = std::to_chars(buffer, buffer + sizeof buffer, average, std::chars_format::scientific, 15);
  const std::string_view whole(buffer, static_cast<std::size_t>(scientific.ptr - buffer));
  const std::size_t e = whole.find('e');
  std::string mantissa(whole.substr(0, e));
  drop_trailing_zeros(mantissa);
  return mantissa + std::string(whole.substr(e == std::string_view::npos ? whole.size() : e));
}

bool fits_results_table(long double average)
{
  // Truncation toward zero must land in the 32-bit range; NaN fails both comparisons.
  constexpr long double lowest = static_cast<long double>(std::numeric_limits<std::int32_t>::min()) - 1;
  constexpr long double highest = static_cast<long double>(std::numeric_limits<std::int32_t>::max()) + 1;
  return average > lowest && average < highest;
}

} // namespace report
