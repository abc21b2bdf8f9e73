#pragma once
// A report as the complete test writes it (result.txt), checked line by line and reduced to what
// the collector keeps: the five fields the user filled in and the six averages.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace collector {

inline constexpr std::size_t max_report_bytes = 64 * 1024;
inline constexpr std::size_t max_field_characters = 255;

// Names of the five header fields, in report order (lines 1 to 5), as the API spells them.
inline constexpr std::array<std::string_view, 5> field_keys{"processor", "speed", "chipset", "memory_type", "os"};

struct report {
  std::array<std::string, 5> fields; // trimmed UTF-8, at most max_field_characters each
  std::array<double, 6> averages{};  // tests 1 to 6
};

// What is wrong with a report: "line N: ...", with none of the report's own text in it.
class report_error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Throws report_error for anything but the 24-line layout. Line breaks may be LF, CRLF or CR,
// a leading byte-order mark and blank lines after the last average are ignored.
report parse_report(std::string_view text);

// The field labels of lines 1 to 5 ("Processor", "Speed (Ghz)", ...), as the report writes them.
const std::array<std::string, 5> &field_labels();

} // namespace collector
