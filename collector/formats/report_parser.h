#pragma once
// A report sent to the collector (result.txt), read by report/'s parser and reduced to what the
// collector keeps: the five fields the user filled in and the six averages.

#include "result_file.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace collector {

inline constexpr std::size_t max_report_bytes = 64 * 1024;
inline constexpr std::size_t max_field_characters = ::report::max_field_characters;

// Where a user finds the report to send, for the upload form and for a refusal.
inline constexpr std::string_view where_the_report_is =
    "The complete test writes result.txt in ~/.local/share/korvanis/ when the application is installed, otherwise "
    "in the application's folder.";

// Names of the five header fields, in report order (lines 1 to 5), as the API spells them.
inline constexpr std::array<std::string_view, ::report::field_count> field_keys{"processor", "speed", "chipset",
                                                                                "memory_type", "os"};

struct report {
  std::array<std::string, ::report::field_count> fields;     // trimmed UTF-8, at most max_field_characters each
  std::array<double, ::report::catalogue.size()> averages{}; // tests 1 to 6
};

// "line N: ...", with none of the report's own text in it.
using report_error = ::report::report_error;

// Throws report_error for anything but the report's layout (report::parse_report).
report parse_report(std::string_view text);

// Why the collector turns a report away although it parses: all five description lines empty.
// Empty when it takes it.
std::string refusal_of(const report &r);

// The field labels of lines 1 to 5 ("Processor", "Speed (Ghz)", ...), as the report writes them.
const std::array<std::string, ::report::field_count> &field_labels();

} // namespace collector
