#include "report_parser.h"

#include "complete_report.h"
#include "test_catalogue.h"
#include "text_lines.h"
#include "traitement_test.h"

#include <cmath>
#include <optional>

namespace collector {
namespace {

// Line numbers of the report, from 1.
constexpr std::size_t contact_line = 7;
constexpr std::size_t signature_line = 11;
constexpr std::size_t first_test_line = 13;

const TTextLines &written_header()
{
  static const TTextLines header = [] {
    TTextLines lines;
    ADD_REPORT_HEADER(lines);
    return lines;
  }();
  return header;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_end(std::string_view text)
{
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text)
{
  text = trim_end(text);
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  return text;
}

[[noreturn]] void fail(std::size_t line, const std::string &what)
{
  throw report_error("line " + std::to_string(line) + ": " + what);
}

// The number of characters of valid UTF-8 (no overlong forms, no surrogates), or nullopt.
std::optional<std::size_t> utf8_characters(std::string_view text)
{
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (text.size() - i < length)
      return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return std::nullopt;
    i += length;
  }
  return count;
}

std::string field_value(std::size_t line, std::string_view text, const std::string &label)
{
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || trim_end(text.substr(0, colon)) != label)
    fail(line, "expected \"" + label + "\" and a colon");
  const std::string_view value = trim(text.substr(colon + 1));
  const std::optional<std::size_t> characters = utf8_characters(value);
  if (!characters)
    fail(line, "the field is not valid UTF-8");
  for (char c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
      fail(line, "the field holds a control character");
  if (*characters > max_field_characters)
    fail(line, "the field is longer than " + std::to_string(max_field_characters) + " characters");
  return std::string(value);
}

double average_value(std::size_t line, std::string_view text)
{
  if (text.substr(0, AVERAGE_LINE_PREFIX.size()) != AVERAGE_LINE_PREFIX)
    fail(line, "expected \"" + std::string(AVERAGE_LINE_PREFIX) + "\" and a number");
  const std::optional<long double> number = TEXT_TO_NUMBER(text.substr(AVERAGE_LINE_PREFIX.size()));
  if (!number)
    fail(line, "the average is not a number");
  if (!FITS_RESULTAT(*number))
    fail(line, "the average does not fit the results table");
  return static_cast<double>(*number);
}

} // namespace

const std::array<std::string, 5> &field_labels()
{
  static const std::array<std::string, 5> labels = [] {
    std::array<std::string, 5> result;
    for (std::size_t i = 0; i < result.size(); ++i) {
      const std::string_view line = written_header().LINE(i);
      result[i] = std::string(trim_end(line.substr(0, line.find(':'))));
    }
    return result;
  }();
  return labels;
}

report parse_report(std::string_view text)
{
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
    text.remove_prefix(byte_order_mark.size());
  const TTextLines lines = TTextLines::FROM_BYTES(text);
  const TTextLines &header = written_header();
  const std::size_t last_line = header.COUNT() + 2 * TEST_CATALOGUE.size();

  report result;
  for (std::size_t number = 1; number <= std::max(lines.COUNT(), last_line); ++number) {
    if (number > lines.COUNT())
      fail(number, "missing; the report ends after line " + std::to_string(lines.COUNT()));
    const std::string_view line = lines.LINE(number - 1);
    if (line.find('\0') != std::string_view::npos)
      fail(number, "holds a NUL byte");
    if (number <= field_keys.size()) {
      result.fields[number - 1] = field_value(number, line, field_labels()[number - 1]);
    } else if (number <= header.COUNT()) {
      if (number == contact_line || number == signature_line)
        continue; // set by whoever distributes the application
      const std::string_view expected = header.LINE(number - 1);
      if (trim_end(line) != trim_end(expected))
        fail(number, "expected the report's fixed line \"" + std::string(expected.substr(0, 40)) +
                         (expected.size() > 40 ? "...\"" : "\""));
    } else if (number <= last_line) {
      const std::size_t index = (number - first_test_line) / 2;
      const TTestEntry &test = TEST_CATALOGUE[index];
      if ((number - first_test_line) % 2 == 0) {
        const std::string expected = std::string(TEST_LINE_PREFIX) + std::to_string(test.NUMBER);
        if (trim_end(line) != expected)
          fail(number, "expected \"" + expected + "\"");
      } else {
        result.averages[index] = average_value(number, line);
      }
    } else if (!trim(line).empty()) {
      fail(number, "nothing may follow test " + std::to_string(TEST_CATALOGUE.back().NUMBER));
    }
  }
  return result;
}

} // namespace collector
