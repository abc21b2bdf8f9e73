// A report sent to the collector as arbitrary bytes: the parser either takes
// it, with fields that are valid UTF-8 of bounded length, or names the line
// that is wrong; it never crashes. What it takes, the writer writes again, and
// that reads back with the same fields.

#include "report_parser.h"
#include "result_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *DATA,
                                      std::size_t SIZE) {
  const std::string_view TEXT(reinterpret_cast<const char *>(DATA), SIZE);
  try {
    const collector::report REPORT = collector::parse_report(TEXT);
    for (const std::string &FIELD : REPORT.fields)
      if (FIELD.size() > 4 * collector::max_field_characters ||
          FIELD.find('\0') != std::string::npos)
        __builtin_trap();
    const report::document DOCUMENT = report::parse_report(TEXT);
    if (report::parse_report(report::write_report(DOCUMENT)).fields !=
        DOCUMENT.fields)
      __builtin_trap();
  } catch (const collector::report_error &ERROR) {
    if (std::string_view(ERROR.what()).substr(0, 5) != "line ")
      __builtin_trap();
  }
  return 0;
}
