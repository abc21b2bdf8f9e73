// Reports that the collector takes and those it turns away, with the line it names.
#include "report_parser.h"

#include "report_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using collector::parse_report;
using collector::report;
using collector::report_error;
using namespace collector_test;
using lines_t = std::vector<std::string>;

// In the order of the report's first five lines: processor, speed, chipset, memory type, OS.
const std::array<std::string, 5> machine{"Ryzen 7 7700", "3.8", "AMD X670", "DDR5-6000", "Debian 12"};

lines_t with(lines_t lines, std::size_t line, const std::string &text)
{
  lines.at(line - 1) = text;
  return lines;
}

TEST(ReportParser, TakesReportsAsWrittenAndAsUsersEditThem)
{
  struct good_case {
    const char *what;
    std::string text;
    std::array<std::string, 5> fields;
  };
  // 255 characters but 510 bytes: the limit on a field must count characters.
  const std::string e_acute_255 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i)
      s += "\xC3\xA9";
    return s;
  }();
  const good_case cases[] = {
      {"as the complete test writes it", report_text(), {}},
      {"filled in", report_text(machine), machine},
      {"CRLF line breaks", joined(report_lines(machine), "\r\n"), machine},
      {"CR line breaks", joined(report_lines(machine), "\r"), machine},
      {"no final line break", report_text(machine).substr(0, report_text(machine).size() - 1), machine},
      {"blank lines after the last average", report_text(machine) + "\n  \n\t\n", machine},
      {"a byte-order mark", "\xEF\xBB\xBF" + report_text(machine), machine},
      {"blanks around the values",
       joined(with(report_lines(), 1, "Processor\t\t\t:   Ryzen 7 7700 \t")),
       {"Ryzen 7 7700", "", "", "", ""}},
      {"tabs turned into blanks by an editor, trailing blanks dropped",
       joined(with(with(report_lines(), 2, "Speed (Ghz)     : 3.8"), 5, "OS:")),
       {"", "3.8", "", "", ""}},
      {"a colon and UTF-8 inside a value",
       report_text({"Core i7: \xE2\x80\x9C"
                    "fast\xE2\x80\x9D",
                    "", "", "", "\xE6\x97\xA5\xE6\x9C\xAC"}),
       {"Core i7: \xE2\x80\x9C"
        "fast\xE2\x80\x9D",
        "", "", "", "\xE6\x97\xA5\xE6\x9C\xAC"}},
      {"255 two-byte characters", report_text({e_acute_255, "", "", "", ""}), {e_acute_255, "", "", "", ""}},
      {"any contact and signature",
       joined(with(with(report_lines(), 7, "Send to <collector@example.org> \x01"), 11, "")),
       {}},
      {"HTML in a field",
       report_text({"<script>alert(1)</script>", "", "", "", ""}),
       {"<script>alert(1)</script>", "", "", "", ""}},
  };
  for (const good_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Caught inside the loop, so that a report wrongly refused fails its own case with the
    // parser's message and the rest still run.
    try {
      const report r = parse_report(c.text);
      EXPECT_EQ(r.fields, c.fields);
      // No case touches the averages, so all must give the defaults of report_text.
      EXPECT_EQ(r.averages, (std::array<double, 6>{4050.5, 3980.25, 2999.75, 3500, 4853.31, 2100.125}));
    } catch (const report_error &e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(ReportParser, ReadsAveragesAsTheFrontEndWritesThem)
{
  // The two long figures lie just past the 32-bit integer limits, yet their whole parts,
  // 2147483647 and -2147483648, still fit. The refused 2147483648 in the next test is the other
  // side of that limit.
  const report r = parse_report(report_text({}, {"1.5e-06", "-12", "0", "2147483647.5", "-2147483648.9", "7e+02"}));
  EXPECT_EQ(r.averages, (std::array<double, 6>{1.5e-06, -12, 0, 2147483647.5, -2147483648.9, 700}));
}

TEST(ReportParser, NamesTheFirstLineThatIsWrong)
{
  struct bad_case {
    const char *what;
    std::string text;
    std::string error; // the start of the message
  };
  // The length is given because a string made from "\0" alone would be empty.
  const std::string nul("\0", 1);
  lines_t missing_average = report_lines();
  missing_average.erase(missing_average.begin() + 13);
  lines_t short_report = report_lines();
  short_report.pop_back();
  lines_t seventh_test = report_lines();
  seventh_test.insert(seventh_test.end(), {"Test : 7", "Average=100"});
  const bad_case cases[] = {
      {"nothing", "", "line 1: missing; the report ends after line 0"},
      {"a missing average", joined(missing_average), "line 14: expected \"Average=\" and a number"},
      {"the last line missing", joined(short_report), "line 24: missing; the report ends after line 23"},
      {"a seventh test", joined(seventh_test), "line 25: nothing may follow test 6"},
      {"a field of 300 characters", report_text({std::string(300, 'x'), "", "", "", ""}),
       "line 1: the field is longer than 255 characters"},
      {"a field of 256 characters", report_text({"", "", "", std::string(256, 'x'), ""}), "line 4: the field is longer"},
      {"a NUL byte in a field", report_text({"", "", "Via" + nul + "K8T800", "", ""}), "line 3: holds a NUL byte"},
      {"a NUL byte in the signature", joined(with(report_lines(), 11, "sig" + nul)), "line 11: holds a NUL byte"},
      {"a NUL byte in an average", joined(with(report_lines(), 16, "Average=39" + nul)), "line 16: holds a NUL byte"},
      {"an average that is not a number", joined(with(report_lines(), 14, "Average=fast")),
       "line 14: the average is not a number"},
      {"a decimal comma", joined(with(report_lines(), 18, "Average=2999,75")), "line 18: the average is not a number"},
      {"an empty average", joined(with(report_lines(), 24, "Average=")), "line 24: the average is not a number"},
      {"an average beyond the results table", joined(with(report_lines(), 20, "Average=2147483648")),
       "line 20: the average does not fit the results table"},
      {"tests out of order", joined(with(report_lines(), 13, "Test : 2")), "line 13: expected \"Test : 1\""},
      {"another label", joined(with(report_lines(), 1, "CPU\t\t\t: x")), "line 1: expected \"Processor\" and a colon"},
      {"a label without its colon", joined(with(report_lines(), 2, "Speed (Ghz) 3.8")),
       "line 2: expected \"Speed (Ghz)\" and a colon"},
      {"a changed fixed line", joined(with(report_lines(), 8, "this is something else")),
       "line 8: expected the report's fixed line \"this is to create a database of result t...\""},
      {"a shortened rule", joined(with(report_lines(), 12, "-----")), "line 12: expected the report's fixed line"},
      {"a field that is not UTF-8", report_text({"", "\xC3\x28", "", "", ""}), "line 2: the field is not valid UTF-8"},
      {"an overlong UTF-8 form", report_text({"", "", "", "", "\xC0\xAF"}), "line 5: the field is not valid UTF-8"},
      {"a UTF-16 surrogate", report_text({"\xED\xA0\x80", "", "", "", ""}), "line 1: the field is not valid UTF-8"},
      {"a cut UTF-8 character", report_text({"\xE6\x97", "", "", "", ""}), "line 1: the field is not valid UTF-8"},
      {"a control character", report_text({"", "", "", "\x1B[31m", ""}), "line 4: the field holds a control character"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parse_report(c.text);
      // Reached only if parse_report did not throw.
      ADD_FAILURE() << "taken";
    } catch (const report_error &e) {
      // Only the start is compared, so a case may leave out the end of a long message.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

TEST(ReportParser, LabelsAreThoseTheReportWrites)
{
  // The order matters as much as the words: a label's position is that of its value in
  // report::fields.
  EXPECT_EQ(collector::field_labels(),
            (std::array<std::string, 5>{"Processor", "Speed (Ghz)", "Chipset", "Memory type", "OS"}));
}

} // namespace
