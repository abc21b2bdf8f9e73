// The report's writer and parser side by side: what one writes the other reads back, and the
// writer's bytes are the golden report's.
#include "result_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using report::document;

// TIMES counts pieces, not bytes: the two bytes of "\xC3\xA9" repeated 255 times are 255
// characters in 510 bytes.
std::string repeated(std::string_view piece, std::size_t times)
{
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Only '\n' is exchanged, so the text must come with plain line feeds, as the writer makes it.
// With "\r\n", "a\nb" becomes "a\r\nb"; with "\n" the text stays as it is.
std::string with_line_breaks(std::string_view text, std::string_view line_break)
{
  std::string result;
  for (char c : text)
    result += c == '\n' ? std::string(line_break) : std::string(1, c);
  return result;
}

// getline drops the line feed, and one at the very end adds no empty line: "a\nb\n" gives two
// lines.
std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// 4853.31 as the front-end has it: a sum kept in 8 bytes.
const long double sum_of_one = static_cast<long double>(4853.31);

TEST(ResultFile, WritesTheGoldenReport)
{
  // Binary, so that the comparison sees the file's bytes with no line break translated.
  std::ifstream in(KORVANIS_GOLDEN_REPORT, std::ios::binary);
  ASSERT_TRUE(in) << KORVANIS_GOLDEN_REPORT;
  std::ostringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(report::write_report({{}, {4050.5L, 3980.25L, 2999.75L, 3500, sum_of_one, 2100.125L}}), golden.str());
}

// Each case is written, checked line by line, read back under three kinds of line break and
// written once more.
TEST(ResultFile, ReadsBackWhatItWrites)
{
  struct round_trip {
    const char *what;
    document report;
    std::array<std::string, 6> written; // the text of each average
  };
  // Five of these averages are exact in binary and keep their short text. The double nearest to
  // 4853.31 lies a little above it, and the wider type shows that as 4853.3100000000004.
  const std::array<std::string, 6> plain{"4050.5", "3980.25", "2999.75", "3500", "4853.3100000000004", "2100.125"};
  const std::array<long double, 6> plain_averages{4050.5L, 3980.25L, 2999.75L, 3500, sum_of_one, 2100.125L};
  // The figures sit at the edges. 2147483647.5 and -2147483648.9 still fit 32 bits once truncated,
  // to 2147483647 and -2147483648. 4e-6 is written with an exponent, while 1e-5 is written out as
  // 0.00001.
  const round_trip cases[] = {
      {"as the complete test writes it", {{}, plain_averages}, plain},
      {"filled in", {{"Ryzen 7 7700", "3.8", "AMD X670", "DDR5-6000", "Debian 12"}, plain_averages}, plain},
      {"full fields of two-, three- and four-byte characters and ASCII",
       {{repeated("\xC3\xA9", 255), repeated("\xE6\x97\xA5", 255), repeated("\xF0\x9F\x98\x80", 255), std::string(255, 'x'),
         repeated("\xC3\xA9", 254) + "!"},
        plain_averages},
       plain},
      {"a colon, a tab and HTML inside a field",
       {{"Core i7: 4\tcores", "", "<b>&amp;</b>", "", "Debian: 12"}, plain_averages},
       plain},
      {"odd figures",
       {{}, {1.5e-6L, -12, 0, 2147483647.5L, -2147483648.9L, 1.0L / 3}},
       {"1.5e-06", "-12", "0", "2147483647.5", "-2147483648.899999999906868", "0.333333333333333"}},
      {"either side of the exponent form",
       {{}, {1e-300L, 4e-6L, 1e-5L, 123456789.123456789L, 7e2L, -0.5L}},
       {"1e-300", "4e-06", "0.00001", "123456789.123456788998737", "700", "-0.5"}},
  };
  for (const round_trip &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = report::write_report(c.report);
    const std::vector<std::string> lines = lines_of(text);
    // Fatal, because the loops below index the lines up to 23.
    ASSERT_EQ(lines.size(), report::line_count);
    for (std::size_t i = 0; i < report::field_count; ++i)
      EXPECT_EQ(lines[i],
                std::string(report::header[i].text) + std::string(report::header[i].padding) + ": " + c.report.fields[i]);
    // After twelve header lines each test takes two: for i = 3 these are indexes 18 and 19, "Test
    // : 4" and its average.
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(lines[12 + 2 * i], "Test : " + std::to_string(i + 1));
      EXPECT_EQ(lines[13 + 2 * i], "Average=" + c.written[i]);
    }
    for (std::string_view line_break : {"\n", "\r\n", "\r"}) {
      // PrintToString escapes the line break, so a failure shows "\r" instead of an invisible
      // character.
      SCOPED_TRACE(testing::PrintToString(std::string(line_break)));
      const document back = report::parse_report(with_line_breaks(text, line_break));
      EXPECT_EQ(back.fields, c.report.fields);
      // Decimal text need not give back every bit of a long double, so the bound is relative to
      // the figure. For an average of 0 the bound is 0 too, and it must come back exactly.
      for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(static_cast<double>(back.averages[i]), static_cast<double>(c.report.averages[i]),
                    1e-15 * std::fabs(static_cast<double>(c.report.averages[i])))
            << "test " << i + 1;
      EXPECT_EQ(report::write_report(back), text) << "written again, the same bytes";
    }
  }
}

TEST(ResultFile, WritesNothingItCouldNotReadBack)
{
  struct refused {
    const char *what;
    document report;
    // Only the start of the message; what follows it is left open.
    std::string error;
  };
  const std::array<long double, 6> good{1, 2, 3, 4, 5, 6};
  const refused cases[] = {
      {"a line break in a field", {{"", "3.8\nTest : 1", "", "", ""}, good}, "line 2: the field holds a control character"},
      {"a carriage return in a field", {{"", "", "", "", "12\r"}, good}, "line 5: the field holds a control character"},
      {"a field of 256 characters", {{"", "", std::string(256, 'x'), "", ""}, good}, "line 3: the field is longer"},
      {"a field that is not UTF-8", {{"\xC3\x28", "", "", "", ""}, good}, "line 1: the field is not valid UTF-8"},
      {"an average beyond the results table",
       {{}, {1, 2, 3, 2147483648.0L, 5, 6}},
       "line 20: the average does not fit the results table"},
      {"an average that is no number",
       {{}, {1, 2, 3, 4, 5, std::numeric_limits<long double>::quiet_NaN()}},
       "line 24: the average does not fit the results table"},
  };
  for (const refused &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Reaching the next line means that nothing was thrown. That failure is not fatal, so the
      // remaining cases still run.
      report::write_report(c.report);
      ADD_FAILURE() << "written";
    } catch (const report::report_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

TEST(ResultFile, HeaderEndsInTheBuildsContactAndSignature)
{
  const std::vector<std::string> header = report::header_lines();
  // Fatal, because the header is indexed up to 11 below.
  ASSERT_EQ(header.size(), 12u);
  EXPECT_EQ(header[6], "Please complet this file and send it to me : " + std::string(report::contact()));
  EXPECT_EQ(header[10], report::signature());
  EXPECT_EQ(header[5], std::string(103, '-'));
  EXPECT_EQ(header[11], header[5]);
}

} // namespace
