// The run pages as text: a model name full of markup stays text on every page, every figure has
// two decimals and its unit, and the comparison's ratios are to the first run.
#include "run_pages.h"

#include "run_document.h"

#include <gtest/gtest.h>

namespace {

using namespace collector_test;

// Holds the five characters that HTML escapes. expect_no_markup_from_the_document spells out its
// escaped form, so both change together.
const std::string hostile = "<script>alert(1)</script> \"Fast\" & 'Co' <img src=x onerror=y>";

// Writes the document to text and parses it back, so pages are given a run as read from stored
// text. The arrival time is two hours after run_system's date, which keeps the two apart.
collector::parsed_run view(std::int64_t id, const ordered_json &doc)
{
  return {id, "2026-12-24T12:00:00Z", false,
          std::make_shared<const collector::run_document>(collector::parse_stored_run(doc.dump()))};
}

// The escaped name must also be present, or a page that left it out would pass. A page's own
// script tag without attributes, or an image of its own, would fail here too.
void expect_no_markup_from_the_document(const std::string &html)
{
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("\"Fast\""), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;Fast&quot; &amp; &#39;Co&#39;"), std::string::npos);
}

TEST(RunPages, ARunShowsItsMachineCurvesAndStandingWithUnits)
{
  // 64 Mb takes the curves past the 32 Mb L3 and puts Triad's three arrays in memory, which the
  // texts below expect.
  const collector::parsed_run run = view(7, run_suite_document(hostile, 16, 1, 64));
  std::vector<collector::headline_standing> headlines;
  for (const collector::headline &h : collector::headlines_of(*run.run))
    headlines.push_back({h, {12, 7, 0, false, 3, h.value * 2}});
  const std::string html = collector::run_page(run, headlines);
  expect_no_markup_from_the_document(html);
  // In a link's path the name is percent-encoded, parentheses included, not turned into HTML
  // entities.
  EXPECT_NE(html.find("/cpus/%3Cscript%3Ealert%281%29"), std::string::npos);
  EXPECT_NE(html.find("90000.50 Mb/s"), std::string::npos); // the first block, best
  EXPECT_NE(html.find("1.25 ns"), std::string::npos);       // the first latency
  EXPECT_NE(html.find("21000.25 Mb/s"), std::string::npos); // Scale
  EXPECT_NE(html.find(">L1 32 Kb<"), std::string::npos);    // the caches marked on the curves
  EXPECT_NE(html.find(">L3 32 Mb<"), std::string::npos);
  EXPECT_NE(html.find(">64 Mb<"), std::string::npos); // the axis in Kb and Mb
  // 7 of 12 is 58.3 %, shown whole; with no ties the "as fast as" part is left out.
  EXPECT_NE(html.find("faster than 7 of the 12 other runs on 16 threads with arrays in memory (58 %)"), std::string::npos);
  EXPECT_NE(html.find("Triad (floating point), in memory"), std::string::npos);
  EXPECT_NE(html.find("-g 0.05, -m 64, AVX2 kernels, 16 threads"), std::string::npos);
  EXPECT_NE(html.find("href=\"/api/runs/7\""), std::string::npos);
  EXPECT_NE(html.find("Debian GNU/Linux 12 (bookworm)"), std::string::npos);
}

TEST(RunPages, AStandingSaysWhatItWasComparedWith)
{
  const collector::parsed_run run = view(7, run_suite_document("model", 8, 1, 64));
  // The first headline is a block figure in L1, as the texts below say, whatever the variable is
  // called.
  const collector::headline triad = collector::headlines_of(*run.run).at(0);
  // A row starts with the others, the beaten, the tied and whether the counts are approximate.
  // Ties stay out of the share: 7 beaten and 2 tied of 12 is 58 %, not 75 %. One other run takes
  // the singular, and an approximate count puts "about" before both numbers. The closing `<` in
  // the first row makes sure nothing follows the place.
  const struct {
    collector::standing standing;
    const char *says;
  } cases[] = {
      {{0, 0, 0, false, 1, 1}, "the only run on 8 threads with blocks in L1<"},
      {{1, 0, 1, false, 2, 1}, "faster than 0 of the 1 other run on 8 threads with blocks in L1, as fast as 1 (0 %)"},
      {{12, 7, 2, false, 2, 1}, "faster than 7 of the 12 other runs on 8 threads with blocks in L1, as fast as 2 (58 %)"},
      {{16600, 7200, 0, true, 2, 1},
       "faster than about 7200 of the 16600 other runs on 8 threads with blocks in L1 (about 43 %)"},
  };
  for (const auto &c : cases) {
    const std::string html = collector::run_page(run, {{triad, c.standing}});
    EXPECT_NE(html.find(c.says), std::string::npos) << c.says;
  }
}

TEST(RunPages, RunsSideBySideWithTheirRatiosToTheFirst)
{
  const std::vector<collector::parsed_run> runs{view(3, run_suite_document(hostile, 16, 1)),
                                                view(9, run_suite_document("other", 8, 2))};
  const std::string html = collector::compare_page(runs);
  expect_no_markup_from_the_document(html);
  // The bytes are the multiplication sign in UTF-8. Run 9 has factor 2 against run 3's 1, so a
  // ratio taken the other way round would be 0.50.
  EXPECT_NE(html.find("2.00\xC3\x97"), std::string::npos);
  EXPECT_NE(html.find("class=\"line series-1\""), std::string::npos);
  EXPECT_NE(html.find("Run 9: other, 8 threads"), std::string::npos);
}

TEST(RunPages, ProcessorsAndSearchEscapeWhatTheyShow)
{
  collector::run_summary summary;
  summary.id = 5;
  summary.received_at = "2026-12-24T12:00:00Z";
  summary.date = "2026-12-24T10:00:00Z";
  summary.processor = hostile;
  summary.threads = 16;
  summary.tests = {1, 2, 3};
  summary.memory = hostile;
  summary.ran_with = hostile;
  expect_no_markup_from_the_document(collector::processors_page({{hostile, 4, 5}}, 1, false));
  const std::string model =
      collector::processor_page({hostile, 4, 5}, {{"6.triad", 8, "L3", 4, 1, 2, 3, 4, 5}}, std::vector{summary});
  expect_no_markup_from_the_document(model);
  // 3 is the middle of the spread's five figures, 1 to 5.
  EXPECT_NE(model.find("3.00 Mb/s"), std::string::npos);
  EXPECT_NE(model.find("Triad (floating point), in L3"), std::string::npos);
  collector::run_filter filter;
  filter.cpu = hostile;
  filter.memory = hostile;
  filter.test = 3;
  filter.threads = 16;
  filter.sort = "6.triad";
  // Set after processor_page was given a copy of the summary, so the figure is tested on the
  // search page alone.
  summary.figure = 1234.5;
  summary.figure_where = "memory";
  const std::string search = collector::search_page(filter, {summary}, 2, true);
  EXPECT_NE(search.find("1234.50 Mb/s in memory"), std::string::npos);
  EXPECT_NE(search.find("sort=6.triad"), std::string::npos);
  expect_no_markup_from_the_document(search);
  // This is page 2 with more to follow, so both neighbours are linked.
  EXPECT_NE(search.find("page=3"), std::string::npos);
  EXPECT_NE(search.find("page=1"), std::string::npos);
  EXPECT_NE(search.find("format=csv"), std::string::npos);
  const std::string send = collector::send_run_section("<b>evil</b>:80");
  EXPECT_EQ(send.find("<b>"), std::string::npos);
}

} // namespace
