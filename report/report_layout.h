#pragma once
// The layout of result.txt: twelve header lines, then a "Test : " and an "Average=" line per
// test of the catalogue, in its order; every line ends in one line feed.

#include "catalogue.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace report {

enum class header_kind {
  field,     // a blank the user fills in: label, padding, ": ", then the user's text
  rule,      // rule_length times rule_character
  contact,   // the request, then the address of whoever collects the reports
  fixed,     // a line of its own text
  signature, // the collector's signature, chosen when the application is built
};

struct header_line {
  header_kind kind;
  std::string_view text; // the label of a field, the request of the contact line, a fixed line
  std::string_view padding = {};
};

inline constexpr std::string_view field_separator = ": ";
inline constexpr std::size_t rule_length = 103;
inline constexpr char rule_character = '-';

inline constexpr std::array<header_line, 12> header{{
    {header_kind::field, "Processor", "\t\t\t"},
    {header_kind::field, "Speed (Ghz)", "\t\t"},
    {header_kind::field, "Chipset", "        \t\t"},
    {header_kind::field, "Memory type", " \t\t"},
    {header_kind::field, "OS", "\t\t\t\t\t"},
    {header_kind::rule, {}},
    {header_kind::contact, "Please complet this file and send it to me : "},
    {header_kind::fixed, "this is to create a database of result to show comparative statistic."},
    {header_kind::fixed, "What you see now could be found in result.txt in the GUI's directory"},
    {header_kind::fixed, "Thanks for your help."},
    {header_kind::signature, {}},
    {header_kind::rule, {}},
}};

// The fields are the header's first lines, in this order.
inline constexpr std::size_t field_count = 5;
static_assert([] {
  for (std::size_t i = 0; i < header.size(); ++i)
    if ((header[i].kind == header_kind::field) != (i < field_count))
      return false;
  return true;
}());

inline constexpr std::string_view test_line_prefix = "Test : ";
inline constexpr std::string_view average_line_prefix = "Average=";

inline constexpr std::size_t line_count = header.size() + 2 * catalogue.size();

// The most characters (not bytes) a field may hold.
inline constexpr std::size_t max_field_characters = 255;

} // namespace report
