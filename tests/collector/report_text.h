/*
 * Builds a report in two steps, so that a test can change single lines in between. report_lines
 * gives the lines as a list, the header first and then two for each test; joined makes them one
 * text, and report_text does both for tests that change nothing.
 */
#pragma once
// Reports for the collector's tests: report/'s lines, with the fields and averages (as sent, so
// any text) a test wants.

#include "result_file.h"

#include <array>
#include <string>
#include <vector>

namespace collector_test {

inline std::vector<std::string> report_lines(const std::array<std::string, 5> &fields = {},
                                             const std::array<std::string, 6> &averages = {"4050.5", "3980.25", "2999.75",
                                                                                           "3500", "4853.31", "2100.125"})
{
  std::vector<std::string> lines = report::header_lines(fields);
  // The averages pair by position with the catalogue's first six tests.
  for (std::size_t i = 0; i < averages.size(); ++i) {
    lines.push_back(report::test_line(report::catalogue[i].number));
    lines.push_back(std::string(report::average_line_prefix) + averages[i]);
  }
  return lines;
}

inline std::string joined(const std::vector<std::string> &lines, const std::string &line_break = "\n")
{
  std::string text;
  // The break also follows the last line, as in a finished text file.
  for (const std::string &line : lines)
    text += line + line_break;
  return text;
}

inline std::string report_text(const std::array<std::string, 5> &fields = {},
                               const std::array<std::string, 6> &averages = {"4050.5", "3980.25", "2999.75", "3500",
                                                                             "4853.31", "2100.125"})
{
  return joined(report_lines(fields, averages));
}

} // namespace collector_test
