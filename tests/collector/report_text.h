#pragma once
// Reports for the collector's tests: the lines the complete test writes, with the fields and
// averages a test wants.

#include "complete_report.h"
#include "text_lines.h"

#include <array>
#include <string>
#include <vector>

namespace collector_test {

inline std::vector<std::string> report_lines(const std::array<std::string, 5> &fields = {},
                                             const std::array<std::string, 6> &averages = {"4050.5", "3980.25", "2999.75",
                                                                                           "3500", "4853.31", "2100.125"})
{
  TTextLines header;
  ADD_REPORT_HEADER(header);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < header.COUNT(); ++i)
    lines.emplace_back(header.LINE(i));
  for (std::size_t i = 0; i < fields.size(); ++i)
    lines[i] += fields[i];
  for (std::size_t i = 0; i < averages.size(); ++i) {
    lines.push_back("Test : " + std::to_string(i + 1));
    lines.push_back("Average=" + averages[i]);
  }
  return lines;
}

inline std::string joined(const std::vector<std::string> &lines, const std::string &line_break = "\n")
{
  std::string text;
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
