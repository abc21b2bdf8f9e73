// The complete test without its window: the report, the six steps, and what a failure leaves.
#include "complete_report.h"

#include "../child_process.h"
#include "../scratch.h"
#include "complete_run_fixture.h"
#include "front_error.h"
#include "redir.h"
#include "result_file.h"
#include "test_catalogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A working directory that holds only what the complete test writes, and an application
// directory with the test benchmark.
class TCompleteRun : public ::testing::Test {
protected:
  // RESULTAT is shared by the whole test program, so it is reset here and again in TearDown; no
  // test sees the averages of another. WORK, APP and OUTPUT lie side by side, so whatever
  // ENTRIES(WORK) finds was put there by the test itself or by the code that saves the report.
  void SetUp() override
  {
    RESULTAT = TResultat{};
    WORK = ROOT / "work";
    APP = ROOT / "app";
    OUTPUT = ROOT / "output";
    for (const auto &DIR : {WORK, APP, OUTPUT})
      std::filesystem::create_directory(DIR);
    INSTALL_TEST_BENCHMARK(APP);
  }

  // One test takes the write permission of WORK away. It is given back here, before SCRATCH is
  // destroyed, since an ordinary user cannot remove files from a directory without it.
  void TearDown() override
  {
    RESULTAT = TResultat{};
    std::filesystem::permissions(WORK, std::filesystem::perms::owner_all);
  }

  // Runs the test benchmark as the window does, its output captured apart from WORK.
  TTextLines RUN_STEP(const std::string &CHAINE_PARAM) const
  {
    const std::string STDOUT = (OUTPUT / "stdout").string();
    // A false return becomes an EFrontError, the one type FAILURE_OF_RUN catches; its text is what
    // the case of the failing benchmark looks for.
    if (!EXECUTEREDIR(APP.string() + "/korvanis ", CHAINE_PARAM, "", STDOUT, (OUTPUT / "stderr").string()))
      throw EFrontError("korvanis failed");
    return TTextLines::LOAD_FROM_FILE(STDOUT);
  }

  TTextLines RUN(const std::filesystem::path &REPORT)
  {
    return RUN_COMPLETE_TEST([this](const std::string &MESS) { SHOWN.push_back(MESS); },
                             [this](const std::string &PARAM) { return RUN_STEP(PARAM); }, REPORT.string());
  }

  // The message of the failure of a complete test, or "" when it did not fail.
  std::string FAILURE_OF_RUN(const std::filesystem::path &REPORT)
  {
    // Only EFrontError counts as a failure of the run. An exception of another type passes through
    // and is not mistaken for a clean stop.
    try {
      RUN(REPORT);
    } catch (const EFrontError &FAILURE) {
      return FAILURE.what();
    }
    return "";
  }

  // A set, because a directory is listed in no fixed order.
  std::set<std::string> ENTRIES(const std::filesystem::path &DIR) const
  {
    std::set<std::string> NAMES;
    for (const auto &ENTRY : std::filesystem::directory_iterator(DIR))
      NAMES.insert(ENTRY.path().filename().string());
    return NAMES;
  }

  // Compares with a fresh table rather than with zeros, because a fresh table holds a mark for
  // "not run". Averages of the steps before the failing one would show up here too.
  static void EXPECT_NOT_RUN()
  {
    EXPECT_EQ(RESULTAT.ELEMENTS, TResultat{}.ELEMENTS) << "a failed complete test must leave nothing done";
  }

  TScratch SCRATCH{"complete"};
  // Must stay below SCRATCH: members are initialised in the order of their declaration, and this
  // one copies SCRATCH.PATH.
  const std::filesystem::path ROOT = SCRATCH.PATH;
  std::filesystem::path WORK, APP, OUTPUT;
  std::vector<std::string> SHOWN;
};

TEST_F(TCompleteRun, WritesTheGoldenReportAndStoresTheTruncatedAverages)
{
  const TTextLines TOTAL = RUN(WORK / "result.txt");
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), GOLDEN_REPORT());
  // The lines returned to the caller and the bytes on disk are checked apart, as either could be
  // wrong alone.
  EXPECT_EQ(TOTAL.TEXT(), GOLDEN_REPORT());
  EXPECT_EQ(ENTRIES(WORK), std::set<std::string>{"result.txt"});
  EXPECT_EQ(RESULTAT.ELEMENTS, (std::array<std::int32_t, 6>{4050, 3980, 2999, 3500, 4853, 2100}));
  EXPECT_EQ(RUNS_OF(APP), ALL_SIX_RUNS) << "the benchmark gets -bN and nothing else";
}

TEST_F(TCompleteRun, ShowsEachStepsTextBeforeItsRun)
{
  // Both callbacks write to one list, so the order between showing and running is checked. Two
  // lists would only prove the order within each.
  std::vector<std::string> EVENTS;
  RUN_COMPLETE_TEST([&](const std::string &MESS) { EVENTS.push_back("show " + MESS); },
                    [&](const std::string &PARAM) {
                      EVENTS.push_back("run " + PARAM);
                      return RUN_STEP(PARAM);
                    },
                    (WORK / "result.txt").string());
  std::vector<std::string> EXPECTED;
  // Step 3, for example, must give "show Current test step  3/6 ......wait please" and then "run
  // -b3": twelve events in all.
  for (int STEP = 1; STEP <= 6; ++STEP) {
    EXPECTED.push_back("show Current test step  " + std::to_string(STEP) + "/6 ......wait please");
    EXPECTED.push_back("run -b" + std::to_string(STEP));
  }
  EXPECT_EQ(EVENTS, EXPECTED);
}

// The earlier report is kept whole beside the new one, under the time it was written.
TEST_F(TCompleteRun, ReplacesAnEarlierReportWhole)
{
  // Long on purpose: if the new report were written over the old bytes, the rest of the old text
  // would stay behind it and the comparison with the golden report would fail.
  const std::string EARLIER = std::string(5000, 'x') + "\nan older and much longer report\n";
  WRITE_FILE(WORK / "result.txt", EARLIER);
  RUN(WORK / "result.txt");
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), GOLDEN_REPORT());
  std::set<std::string> NAMES = ENTRIES(WORK);
  // Takes the new report out of the set, so that the one name left is that of the kept file.
  ASSERT_EQ(NAMES.erase("result.txt"), 1u);
  ASSERT_EQ(NAMES.size(), 1u);
  const std::string KEPT = *NAMES.begin();
  // Eight digits for the date and six for the time, as in result-20261224-101500.txt. The moment
  // itself differs from run to run, so only the form is checked.
  EXPECT_TRUE(std::regex_match(KEPT, std::regex(R"(result-\d{8}-\d{6}\.txt)"))) << KEPT;
  EXPECT_EQ(READ_FILE(WORK / KEPT), EARLIER);
}

// Each way a step can fail: where it stops, and that nothing of the run is left behind.
TEST_F(TCompleteRun, AFailingStepLeavesNoReportAndTheStateNotRun)
{
  struct TCase {
    const char *WHAT;
    const char *STEP_FILE; // beside the benchmark
    const char *CONTENT;
    const char *STOPPED_AT;
    const char *REASON_HOLDS;
  };
  // The number in STEP_FILE is the step the file acts on, and STOPPED_AT names the same step:
  // output-b3 must stop the run at step 3/6. The last case has five good averages behind it, which
  // must be dropped as well.
  const TCase CASES[] = {
      {"a line that is not a number", "output-b3", "AVERAGE: 1,5 Mb/s\n", "step 3/6", "1,5\" is not a number"},
      {"no counted line", "output-b5", "FLOATmark (reading)\n\n", "step 5/6", "no line"},
      {"a colon without Mb", "output-b1", "note: see manual\n", "step 1/6", "no number"},
      {"the benchmark fails", "fail-b6", "cannot map 64 Mb\n", "step 6/6", "korvanis failed"},
      {"the last test fails after five good ones", "output-b6", "AVERAGE: lots Mb/s\n", "step 6/6", "not a number"},
  };
  for (const TCase &CASE : CASES) {
    SCOPED_TRACE(CASE.WHAT);
    RESULTAT = TResultat{};
    WRITE_FILE(APP / CASE.STEP_FILE, CASE.CONTENT);
    const std::string FAILURE = FAILURE_OF_RUN(WORK / "result.txt");
    // rfind with position 0 tests for a prefix; the reason that follows is searched for apart,
    // anywhere in the message.
    EXPECT_EQ(FAILURE.rfind(std::string("Complet test stopped at ") + CASE.STOPPED_AT + ": ", 0), 0u) << FAILURE;
    EXPECT_NE(FAILURE.find(CASE.REASON_HOLDS), std::string::npos) << FAILURE;
    EXPECT_TRUE(ENTRIES(WORK).empty());
    EXPECT_NOT_RUN();
    // Left in place, this file would spoil the later cases: with output-b3 still there, the case
    // for step 5 would stop at step 3.
    std::filesystem::remove(APP / CASE.STEP_FILE);
  }
}

TEST_F(TCompleteRun, AMissingBenchmarkStopsAtStepOne)
{
  std::filesystem::remove(APP / "korvanis");
  const std::string FAILURE = FAILURE_OF_RUN(WORK / "result.txt");
  EXPECT_EQ(FAILURE.rfind("Complet test stopped at step 1/6: ", 0), 0u) << FAILURE;
  // The text of a step is shown before its run, so step 1 is announced although nothing could be
  // started, and step 2 never is.
  EXPECT_EQ(SHOWN, std::vector<std::string>{"Current test step  1/6 ......wait please"});
  EXPECT_TRUE(ENTRIES(WORK).empty());
  EXPECT_NOT_RUN();
}

TEST_F(TCompleteRun, AFailedRunKeepsTheOldReportAndTheNextStartsOver)
{
  WRITE_FILE(WORK / "result.txt", "the report of an earlier run\n");
  WRITE_FILE(APP / "output-b4", "block 4 Kb: fast Mb/s\n");
  EXPECT_NE(FAILURE_OF_RUN(WORK / "result.txt"), "");
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), "the report of an earlier run\n");
  EXPECT_NOT_RUN();

  std::filesystem::remove(APP / "output-b4");
  // The failed run has left its own lines in this file, and the check below wants exactly the six
  // of the second run. SHOWN is cleared for the same reason.
  std::filesystem::remove(APP / "runs");
  SHOWN.clear();
  RUN(WORK / "result.txt");
  EXPECT_EQ(RUNS_OF(APP), ALL_SIX_RUNS);
  EXPECT_EQ(SHOWN.size(), 6u);
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), GOLDEN_REPORT());
}

// Root writes anywhere, so the run is made by a child that gives up root first.
TEST_F(TCompleteRun, AnUnwritableDirectoryKeepsTheOldReport)
{
  WRITE_FILE(WORK / "result.txt", "the report of an earlier run\n");
  // The child may run as another user, who has to pass through ROOT, start the benchmark and write
  // its output. Only WORK is closed, so the save is the first thing that can fail.
  std::filesystem::permissions(ROOT, std::filesystem::perms::all);
  std::filesystem::permissions(APP, std::filesystem::perms::all);
  std::filesystem::permissions(OUTPUT, std::filesystem::perms::all);
  std::filesystem::permissions(APP / "korvanis", std::filesystem::perms::all);
  std::filesystem::permissions(WORK, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                         std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // Giving up root cannot be undone, so it happens in a child. The child leaves by _exit in every
  // branch: it must neither go on with the other tests nor run destructors that belong to the
  // parent.
  const pid_t CHILD = ::fork();
  ASSERT_GE(CHILD, 0);
  if (CHILD == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0)
      ::_exit(10);
    const std::string FAILURE = FAILURE_OF_RUN(WORK / "result.txt");
    const bool STOPPED_AT_SAVE = FAILURE.rfind("Complet test stopped before the report was saved: Cannot write ", 0) == 0;
    // The child has its own copy of RESULTAT, which the parent cannot see, so it is checked here
    // and reported through the exit status.
    const bool NOT_RUN = RESULTAT.ELEMENTS == TResultat{}.ELEMENTS;
    ::_exit(STOPPED_AT_SAVE && NOT_RUN ? 0 : 11);
  }
  int STATUS = 0;
  ASSERT_EQ(::waitpid(CHILD, &STATUS, 0), CHILD);
  ASSERT_TRUE(WIFEXITED(STATUS));
  EXPECT_EQ(WEXITSTATUS(STATUS), 0) << "10: could not give up root; 11: the run did not stop at the save";
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), "the report of an earlier run\n");
  EXPECT_EQ(ENTRIES(WORK), std::set<std::string>{"result.txt"});
}

// Where the earlier report cannot be kept, the run stops as a failed save does: the earlier report
// stays in its place and no temporary file is left.
TEST_F(TCompleteRun, AnEarlierReportThatCannotBeKeptIsNotReplaced)
{
  WRITE_FILE(WORK / "result.txt", "the report of an earlier run\n");
  // A system call filter stays for the life of the process, so it is set in a child. RESULTAT is
  // checked there as well, and its state travels back as part of the answer.
  const std::string ANSWER = IN_CHILD([this]() -> std::string {
    if (!REFUSE_RENAMEAT2(EPERM))
      return "could not refuse renameat2";
    const std::string FAILURE = FAILURE_OF_RUN(WORK / "result.txt");
    return FAILURE + (RESULTAT.ELEMENTS == TResultat{}.ELEMENTS ? "" : " (and RESULTAT was kept)");
  });
  // Stops at "result-" because the date and time that follow are not known here; the end of the
  // message is checked separately.
  const std::string START = "Complet test stopped before the report was saved: Cannot keep " +
                            (WORK / "result.txt").string() + " as " + (WORK / "result-").string();
  EXPECT_EQ(ANSWER.rfind(START, 0), 0u) << ANSWER;
  EXPECT_TRUE(ANSWER.ends_with(".txt: Operation not permitted")) << ANSWER;
  EXPECT_EQ(READ_FILE(WORK / "result.txt"), "the report of an earlier run\n");
  EXPECT_EQ(ENTRIES(WORK), std::set<std::string>{"result.txt"});
}

TEST(ReportHeader, HoldsTheTwelveLinesOfTheGoldenReport)
{
  TTextLines TOTAL;
  ADD_REPORT_HEADER(TOTAL);
  // An ASSERT, since the loop below reads twelve lines by index.
  ASSERT_EQ(TOTAL.COUNT(), 12u);
  const TTextLines GOLDEN = TTextLines::FROM_BYTES(GOLDEN_REPORT());
  for (std::size_t I = 0; I < 12; ++I)
    EXPECT_EQ(TOTAL.LINE(I), GOLDEN.LINE(I)) << "line " << I + 1;
  // LINE counts from 0, so this is the sixth line.
  EXPECT_EQ(TOTAL.LINE(5), std::string(103, '-'));
  EXPECT_EQ(TOTAL.LINE(2), "Chipset        \t\t: ");
  EXPECT_EQ(TOTAL.LINE(6), "Please complet this file and send it to me : " + std::string(report::contact()));
  EXPECT_EQ(TOTAL.LINE(10), report::signature());
  // The two comparisons above take their expected text from these same functions and would hold
  // for empty texts too.
  EXPECT_FALSE(report::contact().empty());
  EXPECT_FALSE(report::signature().empty());
}

} // namespace
