/*
 * Converts a document to the report's text and back, with the layout tables deciding what stands
 * on each line. write_report checks the fields and averages while it joins the lines; parse_report
 * splits the text and walks it by line number, picking the check by the kind of line. Both
 * directions go through check_field and check_average, so they share one set of limits. The first
 * failed check throws a report_error with the line number, and no partial result is returned.
 */
#include "result_file.h"

#include "report_numbers.h"
#include "report_texts.h"

#include <algorithm>
#include <optional>

namespace report {
namespace {

constexpr std::size_t first_test_line = header.size() + 1; // line numbers count from 1

// Only space and tab count, so another control byte at the edge of a field survives trimming and
// reaches check_field.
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

// Never returns, so callers may use an optional's value right after the test that calls this.
[[noreturn]] void fail(std::size_t line, const std::string &what)
{
  throw report_error("line " + std::to_string(line) + ": " + what);
}

// The number of characters of valid UTF-8 (no overlong forms, no surrogates), or nullopt.
std::optional<std::size_t> utf8_characters(std::string_view text)
{
  // Counts code points: a letter followed by a separate combining accent is two.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code point that needs this sequence length; a lower result is an overlong form.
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
    // Keeps text[i + k] inside the text when the last sequence is cut short.
    if (text.size() - i < length)
      return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      // For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return std::nullopt;
    i += length;
  }
  return count;
}

// A field's text, as the writer takes it and the parser gives it back.
void check_field(std::size_t line, std::string_view value)
{
  // Must come before the byte scan: in valid UTF-8 a byte below 0x80 is always a whole character.
  // The scan also refuses line breaks, which would split the field and shift the lines after it.
  const std::optional<std::size_t> characters = utf8_characters(value);
  if (!characters)
    fail(line, "the field is not valid UTF-8");
  for (char c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
      fail(line, "the field holds a control character");
  if (*characters > max_field_characters)
    fail(line, "the field is longer than " + std::to_string(max_field_characters) + " characters");
}

void check_average(std::size_t line, long double average)
{
  if (!fits_results_table(average))
    fail(line, "the average does not fit the results table");
}

std::string header_text(const header_line &line)
{
  switch (line.kind) {
  case header_kind::field: return std::string(line.text) + std::string(line.padding) + std::string(field_separator);
  case header_kind::rule: return std::string(rule_length, rule_character);
  case header_kind::contact: return std::string(line.text) + std::string(contact());
  case header_kind::fixed: return std::string(line.text);
  case header_kind::signature: return std::string(signature());
  }
  return {};
}

std::string field_value(std::size_t line, std::string_view text, std::string_view label)
{
  // The first colon ends the label, so the value may hold colons of its own.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || trim_end(text.substr(0, colon)) != label)
    fail(line, "expected \"" + std::string(label) + "\" and a colon");
  const std::string_view value = trim(text.substr(colon + 1));
  check_field(line, value);
  return std::string(value);
}

long double average_value(std::size_t line, std::string_view text)
{
  if (text.substr(0, average_line_prefix.size()) != average_line_prefix)
    fail(line, "expected \"" + std::string(average_line_prefix) + "\" and a number");
  // A bare prefix leaves an empty text, which is not a number, so an average cannot be left blank
  // as a field can.
  const std::optional<long double> number = text_to_number(text.substr(average_line_prefix.size()));
  if (!number)
    fail(line, "the average is not a number");
  check_average(line, *number);
  return *number;
}

// Split at each LF, CR or CRLF; a final line break adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text)
{
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    // CRLF is consumed as one break; otherwise each would add an empty line and throw off the
    // numbering.
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

} // namespace

std::string_view contact() { return KORVANIS_REPORT_CONTACT; }

std::string_view signature() { return KORVANIS_REPORT_SIGNATURE; }

std::vector<std::string> header_lines(const std::array<std::string, field_count> &fields)
{
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < header.size(); ++i)
    lines.push_back(header_text(header[i]) + (i < field_count ? fields[i] : std::string()));
  return lines;
}

std::string test_line(std::int32_t number) { return std::string(test_line_prefix) + std::to_string(number); }

std::string average_line(long double average) { return std::string(average_line_prefix) + average_text(average); }

std::string write_report(const document &report)
{
  for (std::size_t i = 0; i < field_count; ++i)
    check_field(i + 1, report.fields[i]);
  std::string text;
  for (const std::string &line : header_lines(report.fields))
    text += line + '\n';
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    check_average(first_test_line + 2 * i + 1, report.averages[i]);
    text += test_line(catalogue[i].number) + '\n' + average_line(report.averages[i]) + '\n';
  }
  return text;
}

document parse_report(std::string_view text)
{
  // Left in place, the mark would become part of the first label and fail the comparison.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
    text.remove_prefix(byte_order_mark.size());
  const std::vector<std::string_view> lines = lines_of(text);

  document result;
  // Running to the larger count catches both a short report, at its first absent line, and text
  // after the last average.
  for (std::size_t number = 1; number <= std::max(lines.size(), line_count); ++number) {
    if (number > lines.size())
      fail(number, "missing; the report ends after line " + std::to_string(lines.size()));
    const std::string_view line = lines[number - 1];
    // Applies to the contact and signature lines too, whose text is otherwise not compared.
    if (line.find('\0') != std::string_view::npos)
      fail(number, "holds a NUL byte");
    if (number <= header.size()) {
      const header_line &expected = header[number - 1];
      if (expected.kind == header_kind::field) {
        result.fields[number - 1] = field_value(number, line, expected.text);
      } else if (expected.kind == header_kind::rule || expected.kind == header_kind::fixed) {
        const std::string written = header_text(expected);
        if (trim_end(line) != trim_end(written))
          fail(number,
               "expected the report's fixed line \"" + written.substr(0, 40) + (written.size() > 40 ? "...\"" : "\""));
      }
    } else if (number <= line_count) {
      const std::size_t index = (number - first_test_line) / 2;
      if ((number - first_test_line) % 2 == 0) {
        const std::string expected = test_line(catalogue[index].number);
        if (trim_end(line) != expected)
          fail(number, "expected \"" + expected + "\"");
      } else {
        result.averages[index] = average_value(number, line);
      }
    } else if (!trim(line).empty()) {
      fail(number, "nothing may follow test " + std::to_string(catalogue.back().number));
    }
  }
  return result;
}

} // namespace report
