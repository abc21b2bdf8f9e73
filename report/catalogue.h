#pragma once
// The six tests the front-end runs, as the benchmark's -b numbers them, and the benchmark's
// defaults: what the main window shows, the complete test runs, the chart and the collector name.

#include <array>
#include <cstdint>
#include <string_view>

namespace report {

// A mark test averages every line of its output that holds a colon, a mem test only its
// "AVERAGE:" lines.
enum class test_kind { mark, mem };

constexpr std::string_view line_filter(test_kind kind)
{
  return kind == test_kind::mark ? std::string_view(":") : std::string_view("AVERAGE:");
}

// A test's name: its radio button's text without the "N -- " in front or blanks behind.
constexpr std::string_view test_name(std::string_view radio_label)
{
  const std::string_view text = radio_label.substr(radio_label.find(" -- ") + 4);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct test_entry {
  std::int32_t number;          // -b value, index into the results table, step of the complete test
  std::string_view b_value;     // the number as the benchmark's -b takes it
  std::string_view radio_label; // text of the main window's radio button
  std::string_view graph_caption;
  test_kind kind;

  constexpr std::string_view filter() const { return line_filter(kind); }
  constexpr std::string_view name() const { return test_name(radio_label); }
};

inline constexpr std::array<test_entry, 6> catalogue{{
    {1, "1", "1 -- INTmark (writing) ", "INTmark(writing)", test_kind::mark},
    {2, "2", "2 -- INTmark (reading)", "INTmark(reading)", test_kind::mark},
    {3, "3", "3 -- INTmem", "INTmem", test_kind::mem},
    {4, "4", "4 -- FLOATmark (writing)", "FLOATmark(writing)", test_kind::mark},
    {5, "5", "5 -- FLOATmark (reading)", "FLOATmark(reading)", test_kind::mark},
    {6, "6", "6 -- FLOATmem", "FLOATmem", test_kind::mem},
}};

// The benchmark's own -g (gigabytes per pass) and -m (megabytes per array), as the main window
// offers them.
inline constexpr std::string_view default_gigabytes = "4";
inline constexpr std::string_view default_megabytes = "16";

} // namespace report
