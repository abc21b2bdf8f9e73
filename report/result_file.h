#pragma once
// result.txt written and read back: the one place that turns the layout into text and text
// into figures.

#include "report_layout.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// What a report holds besides its fixed lines.
struct document {
  std::array<std::string, field_count> fields; // UTF-8, without blanks around; empty when not filled in
  std::array<long double, catalogue.size()> averages{};

  bool operator==(const document &) const = default;
};

// What is wrong with a report or a field: "line N: ...", with none of the report's own text in it.
class report_error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The address at the end of the contact line and the signature line, chosen when the
// application is built.
std::string_view contact();
std::string_view signature();

// Header lines 1 to 12, the fields filled in as given.
std::vector<std::string> header_lines(const std::array<std::string, field_count> &fields = {});
// "Test : N" and "Average=..." for one test.
std::string test_line(std::int32_t number);
std::string average_line(long double average);

// The report's text. Throws report_error for a field or an average that parse_report would
// refuse, so that whatever is written can be read back.
std::string write_report(const document &report);

// Throws report_error for anything but the layout. Line breaks may be LF, CRLF or CR; a
// leading byte-order mark and blank lines after the last average are ignored, and so are the
// contact and signature lines, which each build sets for itself. Labels and fixed lines may lose
// their trailing blanks, and blanks around a field's text are dropped.
document parse_report(std::string_view text);

} // namespace report
