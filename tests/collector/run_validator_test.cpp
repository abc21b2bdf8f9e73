// korvanis documents the collector takes, and each kind of wrong one with its reason and the
// JSON pointer to the first thing wrong.
#include "run_validator.h"

#include "run_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace {

using collector::parse_run;
using collector::run_error;
using namespace collector_test;

// Repeats whole copies of the text, so the count is in characters even when one takes several
// bytes: the two bytes "\xc3\xa9" repeated 256 times are 256 characters and 512 bytes. The
// description cases below need that difference. Zero times gives an empty string.
std::string repeated(const std::string &text, std::size_t times)
{
  std::string whole;
  for (std::size_t i = 0; i < times; ++i)
    whole += text;
  return whole;
}

// Builds documents with the test helpers, prints them to text and parses them back, so each
// expected value below is one the helper was given or writes by itself.
TEST(RunValidator, TakesEachTestAndTheSuite)
{
  // Seven tests at three sizes make 21 documents. 3 is not a power of two, so block sizes that
  // double step over it, while 1 and 16 are landed on exactly.
  for (int test = 1; test <= 7; ++test)
    for (std::uint64_t megabytes : {1, 3, 16}) {
      SCOPED_TRACE(std::to_string(test) + " -m " + std::to_string(megabytes));
      const collector::run_document run = parse_run(run_test_document(test, megabytes, 4).dump(2));
      // An ASSERT, not an EXPECT, because the next lines index tests[0], which is undefined on an
      // empty vector.
      ASSERT_EQ(run.tests.size(), 1u);
      EXPECT_EQ(run.tests[0].test, test);
      // Four threads are asked of the helper for each test, but test 7 runs on one; the refusal
      // table below holds the other side, where test 7 on 2 threads is out of range.
      EXPECT_EQ(run.tests[0].threads, test == 7 ? 1u : 4u);
      EXPECT_EQ(run.processor, "AMD Ryzen 7 7700 8-Core Processor");
      EXPECT_TRUE(run.date.empty());
    }
  const collector::run_document loaded = parse_run(loaded_latency_document().dump());
  EXPECT_EQ(loaded.tests.at(0).lines.size(), 10u);
  // The quotes and angle brackets must come back exactly as given: JSON escaping is undone by the
  // parser, and the validator must not add any escaping of its own for a page.
  const collector::run_document suite = parse_run(run_suite_document("Model \"X\" <1>", 8).dump());
  ASSERT_EQ(suite.tests.size(), 7u);
  EXPECT_EQ(suite.processor, "Model \"X\" <1>");
  EXPECT_EQ(suite.date, "2026-12-24T10:00:00Z");
  // The suite's thread count stays 8 although its test 7 ran on one thread, so the two have to be
  // read separately.
  EXPECT_EQ(suite.threads(), 8u);
  EXPECT_EQ(suite.tests[6].threads, 1u);
  const collector::run_document pairs = parse_run(core_to_core_document(4).dump());
  // 4 CPUs make 4 * 3 / 2 = 6 unordered pairs, listed from the lower CPU, so index 5 is the last
  // one, 2 to 3.
  ASSERT_EQ(pairs.tests.at(0).pairs.size(), 6u);
  EXPECT_EQ(pairs.tests[0].pairs[5].from, 2);
  EXPECT_EQ(pairs.tests[0].pairs[5].to, 3);
  EXPECT_EQ(pairs.tests[0].pairs_median, 100.25);
  // In a suite test 10 runs on every CPU, whatever the suite's threads.
  ordered_json with_pairs = run_suite_document("m", 2);
  ordered_json tenth = core_to_core_document(6);
  tenth["gigabytes"] = 0.05;
  tenth["megabytes"] = 1;
  with_pairs["tests"].push_back(tenth);
  const collector::run_document suite_with_pairs = parse_run(with_pairs.dump());
  // The pairs of 6 CPUs come as an eighth test in a suite of 2 threads. Test 10 keeps its own 6
  // and the suite still reports 2, while another test whose threads differ from the suite's is
  // refused further down.
  ASSERT_EQ(suite_with_pairs.tests.size(), 8u);
  EXPECT_EQ(suite_with_pairs.tests[7].threads, 6u);
  EXPECT_EQ(suite_with_pairs.threads(), 2u);
}

// At korvanis's defaults each test of a suite has its own -g (test 7 chases a quarter of the
// others' data); what older korvanis wrote, without places or the memory's description, is taken
// too, and so are 256 characters of any script and the nulls of what korvanis could not read.
TEST(RunValidator, TakesEachTestsOwnOptionsAndWhatOlderKorvanisWrote)
{
  ordered_json defaults = run_suite_document("m", 4, 1, 128);
  defaults["options"]["gigabytes"] = 4;
  for (ordered_json &test : defaults["tests"])
    test["gigabytes"] = test["test"] == 7 ? 1 : 4;
  EXPECT_EQ(parse_run(defaults.dump()).tests.size(), 7u);

  // Both loops take references, so the erasing changes this document itself; iterating over copies
  // would leave each place in and test nothing.
  ordered_json older = run_suite_document();
  for (ordered_json &test : older["tests"])
    for (ordered_json &line : test["lines"])
      line.erase("where");
  // Assigning the whole object drops the members not listed, so type, speed, channels and
  // description are absent here, not null. The byte count is above 4294967295, so it has to be
  // read as a 64-bit number.
  older["system"]["memory"] = {{"bytes", 33554432000}, {"transparent_huge_pages", "madvise"}};
  EXPECT_EQ(parse_run(older.dump()).tests.size(), 7u);

  ordered_json unknown = loaded_latency_document();
  unknown["lines"][0]["where"] = nullptr;
  // Here the same members are present but null. The description is at its limit: 256 characters
  // pass although they take 512 bytes, because this member is measured in characters, while the
  // memory's type is held to 256 bytes. The refusal table has the 257th character.
  unknown["system"]["memory"] = {{"bytes", nullptr},    {"transparent_huge_pages", nullptr},
                                 {"type", nullptr},     {"speed_mts", nullptr},
                                 {"channels", nullptr}, {"description", repeated("\xc3\xa9", 256)}};
  EXPECT_EQ(parse_run(unknown.dump()).tests.size(), 1u);
}

// Parses a suite stored as a file, so the validator is also held to a document that the test
// helpers did not build.
TEST(RunValidator, TakesKorvanisOwnSuiteExample)
{
  std::ifstream file(KORVANIS_SUITE_EXAMPLE);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function called text instead of a string filled from the file.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty text, so this stops with its path rather than
  // with a puzzling parse error.
  ASSERT_FALSE(text.empty()) << KORVANIS_SUITE_EXAMPLE;
  const collector::run_document suite = parse_run(text);
  // Has to stop the test when it fails, since back() on an empty vector is undefined.
  ASSERT_EQ(suite.tests.size(), 8u);
  EXPECT_EQ(suite.tests.back().test, 10);
  EXPECT_FALSE(suite.date.empty());
  EXPECT_FALSE(suite.caches.empty());
}

// The canonical text must depend on what a document says, not on its spacing or the order of its
// members, so that one run written in two ways compares equal.
TEST(RunValidator, TheSameDocumentHoweverWrittenIsKeptTheSame)
{
  const ordered_json doc = run_suite_document();
  // An ordered_json prints members in the order they were added, so these four come out in this
  // order. The plain json type sorts its members by name, which would make both texts alike before
  // the validator saw them.
  ordered_json reordered;
  reordered["tests"] = doc["tests"];
  reordered["options"] = doc["options"];
  reordered["system"] = doc["system"];
  reordered["suite"] = doc["suite"];
  EXPECT_EQ(parse_run(doc.dump(2)).canonical, parse_run(reordered.dump()).canonical);
  // The other half of the rule: a different processor model must give a different canonical text,
  // or one constant string would satisfy the comparison above.
  EXPECT_NE(parse_run(doc.dump()).canonical, parse_run(run_suite_document("other").dump()).canonical);
}

// Runs a table of documents, each made wrong in one way, and checks both where the error points
// and what it says. When adding a case, keep the rest of the document valid, since the error
// reports the first thing wrong.
TEST(RunValidator, RefusesWhatKorvanisDoesNotWriteAndSaysWhere)
{
  // The text is a function, so a document is built when its case runs and under that case's trace.
  // The pointer has to match exactly, whereas `says` is just a part of the message, which leaves
  // the wording around it free to change.
  struct wrong_case {
    const char *what;
    std::function<std::string()> text;
    // Two cases take this pointer from a std::string's c_str(), so those strings must outlive the
    // loop and stay unmodified once the table is built.
    const char *at;
    const char *says;
  };
  // Takes the document by value, so the shared originals stay intact and the cases do not affect
  // one another. Writing through a pointer creates a member that is absent, which is how the
  // unknown ones are added. In a JSON pointer "~1" stands for a slash, so "/extra~1x" adds a
  // member named "extra/x", and the error must escape it the same way.
  const auto changed = [](ordered_json doc, const std::string &pointer, const ordered_json &value) {
    doc[ordered_json::json_pointer(pointer)] = value;
    return doc.dump();
  };
  // The parent is a pointer of its own, and an empty one means the whole document. The error is
  // then expected at parent, slash, name: a place that no longer exists, but tells the reader
  // which member to add.
  const auto without = [](ordered_json doc, const std::string &parent, const std::string &name) {
    doc[ordered_json::json_pointer(parent)].erase(name);
    return doc.dump();
  };
  const ordered_json one = run_test_document(1, 1);
  const ordered_json mem = run_test_document(6, 1);
  const ordered_json suite = run_suite_document();
  const ordered_json loaded = loaded_latency_document();
  // The 65th level: the document, its system and the member hold the first three.
  std::string deep_at = "/system/deep";
  // Adds 62 steps, one for each level from 4 to 65. The array that is the value of "deep" is level
  // 3 and needs no step, so the path ends at the first array past the limit of 64.
  for (int level = 4; level <= 65; ++level)
    deep_at += "/0";
  // Here the outermost array is the document itself, whose pointer is empty, so the steps start at
  // level 2 and there are 64 of them.
  std::string top_deep_at;
  for (int level = 2; level <= 65; ++level)
    top_deep_at += "/0";
  // The functions capture the documents above by reference, so the table can be used only inside
  // this test.
  const wrong_case cases[] = {
      {"test 8 on one thread", [&] { return changed(loaded, "/threads", 1); }, "/threads", "out of range"},
      {"test 8 with another pause", [&] { return changed(loaded, "/lines/3/delay_ns", 300); }, "/lines/3/delay_ns",
       "200 ns"},
      {"test 8 without its load", [&] { return without(loaded, "/lines/2", "load"); }, "/lines/2/load", "missing"},
      {"a load on the line without load", [&] { return changed(loaded, "/lines/9/load", 5.0); }, "/lines/9/load", "null"},
      {"test 8 in a suite",
       [&] {
         ordered_json doc = suite;
         ordered_json eighth = loaded;
         // The single document's own system is dropped and its threads are set to the suite's 16,
         // so that the refusal falls on the test's number. Seven tests come before it, hence
         // /tests/7.
         eighth.erase("system");
         eighth["threads"] = 16;
         eighth["gigabytes"] = 0.05;
         eighth["megabytes"] = 1;
         doc["tests"].push_back(eighth);
         return doc.dump();
       },
       "/tests/7/test", "sends test 8 alone"},
      {"not JSON", [] { return std::string("{\"test\": 1,"); }, "", "not JSON"},
      {"not an object", [] { return std::string("[1, 2]"); }, "", "an object is expected"},
      {"unknown test", [&] { return changed(one, "/test", 11); }, "/test", "unknown test 11"},
      {"a pair missing",
       [&] {
         // Leaves 5 of the 6 pairs. No single entry is wrong then, so the error points at the
         // array.
         ordered_json doc = core_to_core_document(4);
         doc["pairs"].erase(2);
         return doc.dump();
       },
       "/pairs", "the 6 pairs of 4 CPUs"},
      {"a pair twice", [&] { return changed(core_to_core_document(4), "/pairs/1", core_to_core_document(4)["pairs"][0]); },
       "/pairs/1", "each pair comes once"},
      {"a pair from the higher CPU", [&] { return changed(core_to_core_document(4), "/pairs/0/from", 5); },
       "/pairs/0/to", "lower CPU number"},
      {"pairs of too many CPUs", [&] { return changed(core_to_core_document(4), "/pairs/5/to", 7); }, "/pairs",
       "of 5 CPUs, not of the 4"},
      {"a pair without its time", [&] { return without(core_to_core_document(4), "/pairs/3", "ns"); }, "/pairs/3/ns",
       "missing"},
      {"a median that is not the middle", [&] { return changed(core_to_core_document(4), "/median", 40.0); }, "/median",
       "middle"},
      {"a lowest above the lowest pair", [&] { return changed(core_to_core_document(4), "/lowest", 50.0); }, "/lowest",
       "smallest"},
      {"test 10 on one CPU", [&] { return changed(core_to_core_document(4), "/threads", 1); }, "/threads",
       "out of range"},
      {"test 10 with lines", [&] { return changed(core_to_core_document(4), "/lines", one["lines"]); }, "/lines/0",
       "more lines"},
      {"a worker too few",
       [&] {
         // The document ran on 2 threads, so a line needs two workers. With one given the list
         // itself is at fault, and the pointer stops there.
         return changed(run_test_document(6, 1, 2), "/lines/1/workers",
                        ordered_json::array({{{"cpu", 0}, {"seconds", 0.01}}}));
       },
       "/lines/1/workers", "the 2 workers"},
      {"a worker without its time",
       [&] {
         // The number of workers is right this time, so checking gets as far as the second one and
         // names its absent member.
         return changed(run_test_document(6, 1, 2), "/lines/1/workers",
                        ordered_json::array({{{"cpu", 0}, {"seconds", 0.01}}, {{"cpu", 1}}}));
       },
       "/lines/1/workers/1/seconds", "missing"},
      {"pages of another size", [&] { return changed(one, "/pages", {{"asked", "1g"}, {"bytes", 4096}, {"huge_bytes", 0}}); },
       "/pages/asked", "4k or 2m"},
      {"more huge pages than arrays",
       [&] { return changed(one, "/pages", {{"asked", nullptr}, {"bytes", 4096}, {"huge_bytes", 8192}}); },
       "/pages/huge_bytes", "out of range"},
      {"pages in test 10", [&] { return changed(core_to_core_document(4), "/pages", ordered_json::object()); }, "/pages",
       "no member"},
      {"pairs in another test", [&] { return changed(one, "/pairs", ordered_json::array()); }, "/pairs", "no member"},
      {"a test by name", [&] { return changed(one, "/test", "1"); }, "/test", "unknown test \"1\""},
      {"another test's name", [&] { return changed(one, "/name", "INTmem"); }, "/name", "INTmark (writing)"},
      {"a member korvanis does not write", [&] { return changed(one, "/extra~1x", 1); }, "/extra~1x", "no member"},
      {"a member missing", [&] { return without(one, "", "seconds"); }, "/seconds", "missing"},
      {"a mem label in a mark test", [&] { return changed(one, "/lines/2/label", "Copy"); }, "/lines/2/label", "Block 4 Kb"},
      {"mem kernels out of order", [&] { return changed(mem, "/lines/1/label", "Add"); }, "/lines/1/label", "\"Scale\""},
      {"a negative figure", [&] { return changed(one, "/lines/0/best", -5.5); }, "/lines/0/best", "finite positive"},
      {"a zero figure", [&] { return changed(one, "/lines/3/worst", 0); }, "/lines/3/worst", "finite positive"},
      {"a figure as text", [&] { return changed(one, "/lines/0/median", "12.5"); }, "/lines/0/median", "a figure"},
      {"workers faster than the fastest", [&] { return changed(one, "/lines/1/worker_spread", 0.5); },
       "/lines/1/worker_spread", "at least 1"},
      {"a figure beyond double", [&] { return one.dump().replace(one.dump().find("90000.5"), 7, "1e999"); }, "", "not JSON"},
      {"block sizes that do not double", [&] { return changed(one, "/lines/3/bytes", 12288); }, "/lines/3/bytes", "double"},
      {"more lines than korvanis writes",
       [&] {
         // Repeating the last line makes twelve where -m 1 allows eleven; the pointer names the
         // first line too many, not the array.
         ordered_json doc = one;
         doc["lines"].push_back(doc["lines"].back());
         return doc.dump();
       },
       "/lines/11", "more lines than korvanis writes"},
      {"fewer lines", [&] { return changed(one, "/lines", ordered_json::array()); }, "/lines", "0 lines"},
      {"latency on two threads", [&] { return changed(run_test_document(7), "/threads", 2); }, "/threads", "out of range"},
      {"latency in Mb/s", [&] { return changed(run_test_document(7), "/unit/name", "Mb/s"); }, "/unit/name", "ns"},
      {"a Mb of 10^6 bytes", [&] { return changed(one, "/unit/bytes", 1000000); }, "/unit/bytes", "1048576"},
      {"an average that is not the mean", [&] { return changed(mem, "/average", 1.0); }, "/average", "mean"},
      {"an average in a mark test", [&] { return changed(one, "/average", 1.0); }, "/average", "only mem"},
      {"a suite's figure", [&] { return changed(suite, "/tests/2/lines/0/best", nullptr); }, "/tests/2/lines/0/best",
       "a figure"},
      {"a suite's test twice", [&] { return changed(suite, "/tests/3", suite["tests"][2]); }, "/tests/3/test",
       "each test once"},
      {"a suite without tests", [&] { return changed(suite, "/tests", ordered_json::array()); }, "/tests", "at least one"},
      {"a cache without its size", [&] { return without(suite, "/system/caches/2", "bytes"); }, "/system/caches/2/bytes",
       "missing"},
      {"a processor model that is not text", [&] { return changed(suite, "/system/processor/model_name", 7); },
       "/system/processor/model_name", "a text"},
      {"a suite of another name", [&] { return changed(suite, "/suite", "most"); }, "/suite", "all"},
      {"a suite's test on other threads", [&] { return changed(suite, "/tests/1/threads", 2); }, "/tests/1/threads",
       "16 threads"},
      {"a suite's test with another -m than its lines", [&] { return changed(suite, "/tests/4/megabytes", 2); },
       "/tests/4/lines", "korvanis writes 12 for test 5 with -m 2"},
      {"a place korvanis does not write", [&] { return changed(one, "/lines/0/where", "L9"); }, "/lines/0/where",
       "L1, L2, L3, L4, memory or null"},
      {"a place by number", [&] { return changed(suite, "/tests/6/lines/2/where", 1); }, "/tests/6/lines/2/where",
       "L1, L2, L3, L4, memory or null"},
      {"a memory speed of 0", [&] { return changed(suite, "/system/memory/speed_mts", 0); }, "/system/memory/speed_mts",
       "out of range"},
      {"memory channels as text", [&] { return changed(suite, "/system/memory/channels", "2"); }, "/system/memory/channels",
       "a whole number"},
      {"a memory type of 300 bytes", [&] { return changed(suite, "/system/memory/type", std::string(300, 'D')); },
       "/system/memory/type", "at most 256 bytes"},
      {"a description of 257 characters",
       [&] { return changed(suite, "/system/memory/description", repeated("\xc3\xa9", 257)); }, "/system/memory/description",
       "at most 256 characters"},
      {"a description with a line break", [&] { return changed(suite, "/system/memory/description", "DDR4\n3200"); },
       "/system/memory/description", "without control characters"},
      {"a description with a C1 control", [&] { return changed(suite, "/system/memory/description", "DDR4 \xc2\x9b"); },
       "/system/memory/description", "without control characters"},
      {"a description that is not text", [&] { return changed(loaded, "/system/memory/description", 4); },
       "/system/memory/description", "a text"},
      {"latency on more threads in a suite", [&] { return changed(suite, "/options/latency_threads", 2); },
       "/options/latency_threads", "out of range"},
      // The JSON library's printing recursed into each level until the stack ran out.
      {"100,000 levels inside the system",
       [&] {
         // The nesting is spliced in as text, so the test never has to build or print a value
         // 100,000 levels deep itself.
         const std::string doc = suite.dump();
         // The 10 is the length of the text searched for, which puts the position just after the
         // opening brace. The search relies on dump() without an indent, which writes no space
         // after the colon.
         const std::size_t system = doc.find("\"system\":{") + 10;
         // "deep" becomes the first member, followed by a comma and the system's own. The brackets
         // balance, so the text is valid JSON and can be refused for its depth alone.
         return doc.substr(0, system) + "\"deep\":" + std::string(100000, '[') + std::string(100000, ']') + "," +
                doc.substr(system);
       },
       deep_at.c_str(),
       "at most 64 levels"},
      {"deep nesting that never closes", [] { return std::string(200000, '['); }, top_deep_at.c_str(),
       "at most 64 levels"},
      {"a control character in a label", [&] { return changed(one, "/lines/0/label", "Block 1\x1b Kb"); },
       "/lines/0/label", "control characters"},
      {"a NUL in the kernels", [&] { return changed(one, "/kernels", std::string("AVX2\0", 5)); }, "/kernels",
       "control characters"},
      {"an escape in the system", [&] { return changed(suite, "/system/kernel", "6.1\x1b[31m"); }, "/system/kernel",
       "control characters"},
      {"a long system text", [&] { return changed(suite, "/system/distribution", std::string(300, 'd')); },
       "/system/distribution", "at most 256 bytes"},
      {"a system number out of range", [&] { return changed(suite, "/system/processor/cores", 1u << 30); },
       "/system/processor/cores", "out of range"},
      {"a system flag as text", [&] { return changed(suite, "/system/hypervisor", "no"); }, "/system/hypervisor",
       "true or false"},
      {"a system member of the wrong shape", [&] { return changed(suite, "/system/memory", ordered_json::array()); },
       "/system/memory", "an object"},
      {"more caches than a machine has",
       [&] {
         // Seventy caches on top of those already there go well past the limit; the error names
         // index 64, the 65th entry and the first beyond it.
         ordered_json doc = suite;
         for (int i = 0; i < 70; ++i)
           doc["system"]["caches"].push_back(doc["system"]["caches"][0]);
         return doc.dump();
       },
       "/system/caches/64", "at most 64"},
  };
  for (const wrong_case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The result is dropped, since what counts is the exception. A document that is taken is
      // recorded as a failure and the loop goes on; an exception of another type is not caught
      // here and ends the whole test.
      parse_run(c.text());
      ADD_FAILURE() << "taken";
    } catch (const run_error &e) {
      // An empty pointer stands for the document as a whole, as for text that is not JSON.
      EXPECT_EQ(e.at(), c.at);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// Runs taken before their texts had to be free of control characters keep their pages and their
// moderation: the store reads them back as they were taken, while a new one holding them is refused.
TEST(RunValidator, AStoredRunIsReadWithTheControlCharactersItWasTakenWith)
{
  ordered_json doc = run_suite_document("Model\x01 X", 2);
  doc["tests"][0]["kernels"] = "AVX2\x1b";
  const std::string stored = doc.dump();
  EXPECT_THROW(parse_run(stored), run_error);
  // The stored reading must return the characters as they are, neither stripped nor replaced.
  const collector::run_document run = collector::parse_stored_run(stored);
  EXPECT_EQ(run.processor, "Model\x01 X");
  EXPECT_EQ(run.tests.at(0).kernels, "AVX2\x1b");
  // Reading a stored run leaves the next new one checked as before.
  EXPECT_THROW(parse_run(stored), run_error);
}

// A newer korvanis may describe more of the machine: what this collector does not know of the
// system is left out of what it keeps, not stored whole and read again by every page.
TEST(RunValidator, KeepsOfTheSystemOnlyWhatKorvanisWrites)
{
  // Takes the system's kept text before anything is added, as the measure for the document with
  // additions.
  ordered_json doc = run_suite_document();
  const std::string kept = parse_run(doc.dump()).system;
  // An unknown member of the system is not held to the 256 bytes of a known text, so 200,000
  // characters are accepted and left out. The nesting limit does apply to unknown members, as the
  // "deep" case above shows.
  doc["system"]["extra"] = std::string(200000, 'x');
  // Together with the member above and the one below, this puts additions at three places: in the
  // system, in one of its objects and in an entry of its list of caches. Each has to be filtered
  // separately.
  doc["system"]["processor"]["flags"] = ordered_json::array({"sse2", "avx2"});
  doc["system"]["caches"][0]["ways"] = 8;
  const collector::run_document run = parse_run(doc.dump());
  EXPECT_EQ(run.system, kept);
  // A run with the additions must have the same canonical text as one without, so what is left out
  // does not make it a different run.
  EXPECT_EQ(run.canonical, parse_run(run_suite_document().dump()).canonical);
  EXPECT_EQ(run.processor, "AMD Ryzen 7 7700 8-Core Processor");

  // Null may stand for a whole object as well as for a single text, while a value of another
  // shape, such as an array for the memory, is refused.
  ordered_json unknown = run_suite_document();
  unknown["system"]["processor"] = nullptr;
  unknown["system"]["kernel"] = nullptr;
  EXPECT_NO_THROW(parse_run(unknown.dump())) << "korvanis writes null for what it could not read";
}

// Where korvanis said where a line's data lived, that; where it did not (an older korvanis, or null),
// what the caches tell: one thread's bytes against a core's own L1 and L2, all threads' against the
// shared L3; nothing without caches.
TEST(RunValidator, WhereTheDataLivedIsReadOrDerived)
{
  // Test and line are positions counted from 0, so test 5 here is the document's test 6. at()
  // throws on a wrong position instead of reading past the end.
  const auto where = [](const ordered_json &doc, std::size_t test, std::size_t line) {
    return parse_run(doc.dump()).tests.at(test).lines.at(line).where;
  };
  // Works on a copy and takes both shapes of document: a suite, whose lines sit inside each of its
  // tests, and a single test, which holds its lines directly.
  const auto without_places = [](ordered_json doc) {
    const auto strip = [](ordered_json &test) {
      for (ordered_json &line : test["lines"])
        line.erase("where");
    };
    if (doc.contains("tests"))
      for (ordered_json &test : doc["tests"])
        strip(test);
    else
      strip(doc);
    return doc;
  };
  // The last argument of the suites is the size in Mb, so "large" has lines up to 128 Mb. The last
  // document describes no caches, which leaves nothing to derive a place from.
  const ordered_json four = without_places(run_suite_document("m", 4, 1, 1)),
                     sixteen = without_places(run_suite_document("m", 16, 1, 1)),
                     large = without_places(run_suite_document("m", 4, 1, 128)),
                     uncached = without_places(run_test_document(6, 1, 4));
  ordered_json said = four;
  said["tests"][5]["lines"][3]["where"] = "L2";
  ordered_json null_said = four;
  null_said["tests"][5]["lines"][3]["where"] = nullptr;
  // The fourth cache is the L3. With its size null, data that does not fit the L2 has no further
  // level to be compared with and counts as memory.
  ordered_json unsized_l3 = four;
  unsized_l3["system"]["caches"][3]["bytes"] = nullptr;
  const struct {
    const char *what;
    const ordered_json &doc;
    std::size_t test, line;
    const char *place;
  } cases[] = {
      {"a 16 Kb block", four, 0, 4, "L1"},
      {"a 512 Kb block", four, 1, 9, "L2"},
      {"a 1 Mb block on each of 4 threads", four, 1, 10, "L2"},
      {"Copy's 2 x 1 Mb on 4 threads", four, 5, 0, "L3"},
      {"Triad's 3 x 1 Mb on 16 threads", sixteen, 5, 3, "memory"},
      {"a 128 Mb chase", large, 6, 17, "memory"},
      {"as korvanis said", said, 5, 3, "L2"},
      {"korvanis said null", null_said, 5, 3, "L3"},
      {"an L3 of unknown size", unsized_l3, 5, 0, "memory"},
      {"no caches described", uncached, 0, 0, "unknown"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(where(c.doc, c.test, c.line), c.place) << c.what;
  for (const collector::headline &h : collector::headlines_of(parse_run(large.dump()))) {
    if (h.key == "6.average") {
      EXPECT_EQ(h.where, "memory"); // the deepest of its kernels'
    }
  }
}

// Checks which figures of a run become headlines, by comparing each with the line of the source
// document it must come from, then checks their order, their keys and how they are shown.
TEST(RunValidator, HeadlinesAreTheCacheLevelsAndTheMemKernels)
{
  const collector::run_document suite = parse_run(run_suite_document("m", 4, 1, 128).dump());
  // Maps are enough for looking figures up by key, but they sort by it, so the order of the
  // headlines is checked separately below.
  std::map<std::string, double> found;
  std::map<std::string, std::string> where;
  for (const collector::headline &h : collector::headlines_of(suite)) {
    found[h.key] = h.value;
    where[h.key] = h.where;
  }
  // 32 Kb L1, 1 Mb L2, 32 Mb L3: the blocks of 16 Kb, 512 Kb and, as four threads' 16 Mb fill
  // no 32 Mb L3, 8 Mb; 128 Mb for memory.
  const ordered_json doc = run_suite_document("m", 4, 1, 128);
  EXPECT_EQ(found.at("2.l1"), doc["tests"][1]["lines"][4]["best"].get<double>());
  EXPECT_EQ(found.at("2.l2"), doc["tests"][1]["lines"][9]["best"].get<double>());
  EXPECT_EQ(found.at("2.l3"), doc["tests"][1]["lines"][13]["best"].get<double>());
  for (const char *level : {"l1", "l2", "l3"})
    EXPECT_EQ(where.at(std::string("2.") + level), std::string("L") + level[1]) << level;
  // On one thread, half the L3.
  for (const collector::headline &h : collector::headlines_of(parse_run(run_suite_document("m", 1, 1, 128).dump())))
    if (h.key == "2.l3") {
      EXPECT_EQ(h.value, run_suite_document("m", 1, 1, 128)["tests"][1]["lines"][14]["best"].get<double>());
    }
  EXPECT_EQ(found.at("7.memory"), doc["tests"][6]["lines"][17]["best"].get<double>());
  EXPECT_EQ(found.at("6.triad"), doc["tests"][5]["lines"][3]["best"].get<double>());
  // The average comes from the test's own member, not from one of its lines.
  EXPECT_EQ(found.at("3.average"), doc["tests"][2]["average"].get<double>());
  EXPECT_EQ(found.count("1.memory"), 1u);
  // In the order a run lists them, which the processor's page keeps.
  std::vector<std::string> listed;
  for (const collector::headline &h : collector::headlines_of(suite))
    listed.push_back(h.key);
  std::vector<std::string> sorted = listed;
  // Sorting by headline_order must leave the list as it was. std::sort is not stable, so two
  // headlines given the same order could change places here.
  std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
    return collector::headline_order(a) < collector::headline_order(b);
  });
  EXPECT_EQ(sorted, listed);
  // Without the machine described, the L1 figure only.
  std::set<std::string> keys;
  // This run has blocks up to 64 Mb, yet without cache sizes nothing tells which of them belong to
  // L2, L3 or memory.
  for (const collector::headline &h : collector::headlines_of(parse_run(run_test_document(5, 64).dump())))
    keys.insert(h.key);
  EXPECT_EQ(keys, (std::set<std::string>{"5.l1"}));
  // Test 10's median pair, lower better, after every other test's headlines.
  const std::vector<collector::headline> pairs = collector::headlines_of(parse_run(core_to_core_document(4).dump()));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].key, "10.median");
  EXPECT_EQ(collector::settings_text(parse_run(core_to_core_document(4).dump()).tests.at(0)),
            "scalar kernels, 4 threads"); // its document's -g and -m shaped nothing
  EXPECT_EQ(pairs[0].value, 100.25);
  EXPECT_FALSE(pairs[0].higher_is_better);
  EXPECT_EQ(collector::headline_name("10.median"), "Core to core latency (median pair)");
  // As text "10.median" would come before "9.writes", so the order has to go by the test's number,
  // not by comparing the keys.
  EXPECT_GT(collector::headline_order("10.median"), collector::headline_order("9.writes"));
}

} // namespace
