/*
 * Copies what ::report::parse_report finds into the collector's own struct, averages widened to
 * double, and serves the header labels.
 */
#include "report_parser.h"

namespace collector {

const std::array<std::string, ::report::field_count> &field_labels()
{
  static const std::array<std::string, ::report::field_count> labels = [] {
    std::array<std::string, ::report::field_count> result;
    for (std::size_t i = 0; i < result.size(); ++i)
      result[i] = std::string(::report::header[i].text);
    return result;
  }();
  return labels;
}

report parse_report(std::string_view text)
{
  // The leading :: matters: inside this namespace plain report is the collector's struct.
  const ::report::document document = ::report::parse_report(text);
  report result{document.fields, {}};
  for (std::size_t i = 0; i < result.averages.size(); ++i)
    result.averages[i] = static_cast<double>(document.averages[i]);
  return result;
}

} // namespace collector
