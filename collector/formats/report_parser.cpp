/*
 * Adapts the shared report parser to the collector: parse_report takes over the fields and widens
 * the averages to double, and refusal_of then turns away a report that parsed but describes no
 * machine.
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
  const ::report::document document = ::report::parse_report(text);
  report result{document.fields, {}};
  for (std::size_t i = 0; i < result.averages.size(); ++i)
    result.averages[i] = static_cast<double>(document.averages[i]);
  return result;
}

std::string refusal_of(const report &r)
{
  // One field that is not empty is enough for the report to be taken.
  for (const std::string &field : r.fields)
    if (!field.empty())
      return "";
  std::string labels;
  // Commas between the labels and "and" before the last: A, B and C.
  for (std::size_t i = 0; i < field_labels().size(); ++i)
    labels += (i == 0 ? "" : i + 1 == field_labels().size() ? " and " : ", ") + field_labels()[i];
  return "lines 1 to " + std::to_string(field_labels().size()) + " are empty: fill in " + labels +
         " at the top of result.txt, then send it again. " + std::string(where_the_report_is);
}

} // namespace collector
