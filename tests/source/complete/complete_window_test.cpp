// "Complet test" in the main window: six runs of the test benchmark, the report, the graph
// window, and what a failure leaves on the screen and on the disk.
#include "complete_run_fixture.h"
#include "form1_fixture.h"

#include "form_graph.h"
#include "test_catalogue.h"

#include "RadioButton.h"
#include "TextControl.h"

#include <set>
#include <unistd.h>

namespace {

// The two figures average 4050.50, which agrees with the first of the stored averages, 4050, once
// the fraction is dropped.
const std::string TEST_1_OUTPUT = "INTmark (writing)\n\nblock 4 Kb:        4000.25 Mb/s\nblock 8 Kb:        4100.75 Mb/s\n";
// In step order, as whole numbers without rounding up: the AVERAGE of 2999.75 that the memory test
// prints is the third entry, 2999.
const std::array<std::int32_t, 6> STORED_AVERAGES{4050, 3980, 2999, 3500, 4853, 2100};

// Gives each test the main window with the test benchmark installed and no results yet. The press
// helpers click "Complet test" and then poll the screen, so a test only states the ending it
// expects.
class TCompleteCommand : public TShownForm1 {
protected:
  void SetUp() override
  {
    // RESULTAT outlives a test, so it is reset before the form exists and again in TearDown;
    // otherwise one test's averages would look like a finished complete test to the next.
    RESULTAT = TResultat{};
    TShownForm1::SetUp();
    INSTALL_TEST_BENCHMARK(APP_DIR);
    // Counted after the base set-up, so that the windows it opened are included. The count is then
    // also the index of the next window to open, which SHOWN_GRAPH relies on.
    WINDOWS_BEFORE = be_app->CountWindows();
  }

  void TearDown() override
  {
    // GRAPH stays null in tests where no complete test succeeded. Where the window was made, the
    // pointer is cleared after the quit, so the next test does not start with a window that is
    // gone.
    if (GRAPH != nullptr) {
      QUIT_AND_WAIT(GRAPH, GRAPH->AVIEW);
      GRAPH = nullptr;
    }
    TShownForm1::TearDown();
    RESULTAT = TResultat{};
  }

  // The graph window once it is on the screen, or nullptr after 20 seconds.
  BWindow *SHOWN_GRAPH() const
  {
    // Looked up afresh at each poll: the window may not exist yet, or may exist and still be
    // hidden.
    BWindow *FOUND = nullptr;
    WAIT_UNTIL([&] {
      FOUND = be_app->CountWindows() > WINDOWS_BEFORE ? be_app->WindowAt(WINDOWS_BEFORE) : nullptr;
      return FOUND != nullptr && !FOUND->IsHidden();
    });
    // The wait may also have ended by running out of time with a hidden window in FOUND, so the
    // condition is tested once more.
    return FOUND != nullptr && !FOUND->IsHidden() ? FOUND : nullptr;
  }

  // Presses "Complet test" and waits for the graph window.
  ::testing::AssertionResult COMPLETE_AND_GRAPH()
  {
    CLICK(FORM->BUTTON4);
    // A graph window that is already on the screen satisfies this at once; a test that wants to
    // see it come back has to wait for it to hide first.
    if (SHOWN_GRAPH() != nullptr)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no graph window; the results area shows \"" << MEMO_TEXT() << "\"";
  }

  // Presses "Complet test" and waits until the results area tells that it stopped.
  ::testing::AssertionResult COMPLETE_AND_STOP(const std::string &WHERE)
  {
    CLICK(FORM->BUTTON4);
    // For "at step 2/6" the text is "Complet test stopped at step 2/6: ". Only this beginning is
    // compared; the reason after it is left to the caller.
    const std::string START = "Complet test stopped " + WHERE + ": ";
    if (WAIT_UNTIL([&] { return MEMO_TEXT().rfind(START, 0) == 0; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the results area shows \"" << MEMO_TEXT() << "\"";
  }

  // Bare names in a set: the order of the listing does not matter, and an unexpected leftover file
  // makes a comparison fail.
  std::set<std::string> WORK_ENTRIES() const
  {
    std::set<std::string> NAMES;
    for (const auto &ENTRY : std::filesystem::directory_iterator(WORK.PATH))
      NAMES.insert(ENTRY.path().filename().string());
    return NAMES;
  }

  // A failed run leaves the user's files, no report, nothing done and no graph window.
  void EXPECT_NOTHING_DONE() const
  {
    EXPECT_EQ(WORK_ENTRIES(), (std::set<std::string>{"text.txt", "text1.txt"}));
    // A default TResultat stands for "not run", so averages of the steps before the failure must
    // not be stored either.
    EXPECT_EQ(RESULTAT.ELEMENTS, TResultat{}.ELEMENTS);
    EXPECT_EQ(be_app->CountWindows(), WINDOWS_BEFORE) << "the graph window opened after a failure";
  }

  std::string REPORT() const { return READ_FILE(WORK.PATH / "result.txt"); }

  // Both the number of windows before the first press and the index the graph window will get.
  int32 WINDOWS_BEFORE = 0;
};

TEST_F(TCompleteCommand, FirstPressRunsTheSixTestsWritesTheReportAndOpensTheGraph)
{
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(GRAPH, be_app->WindowAt(WINDOWS_BEFORE));
  EXPECT_EQ(RUNS_OF(APP_DIR), ALL_SIX_RUNS);
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
  EXPECT_EQ(MEMO_TEXT(), GOLDEN_REPORT());
  EXPECT_EQ(RESULTAT.ELEMENTS, STORED_AVERAGES);
  // The benchmark's streams never went through the user's files of those names.
  EXPECT_EQ(READ_FILE(WORK.PATH / "text.txt"), "the user's own notes\n");
  EXPECT_EQ(READ_FILE(WORK.PATH / "text1.txt"), "more of them\n");
  EXPECT_EQ(WORK_ENTRIES(), (std::set<std::string>{"result.txt", "text.txt", "text1.txt"}));
  EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH));
}

TEST_F(TCompleteCommand, TheProgressTextOfEachStepIsShownBeforeItsRun)
{
  // With "hold" present the test steps the benchmark by hand: run N announces itself with
  // "started-bN" and goes on once "go-bN" exists. The progress text can so be read while the run
  // stands still, without a race.
  WRITE_FILE(APP_DIR / "hold", "");
  CLICK(FORM->BUTTON4);
  for (int STEP = 1; STEP <= 6; ++STEP) {
    SCOPED_TRACE(STEP);
    const std::string B = "-b" + std::to_string(STEP);
    ASSERT_TRUE(WAIT_UNTIL([&] { return std::filesystem::exists(APP_DIR / ("started" + B)); }));
    // Checked as soon as the run has started, so the text must have been set before the benchmark
    // was launched. For step 2 it ends in "2/6 ......wait please".
    EXPECT_EQ(MEMO_TEXT(), "Current test step  " + std::to_string(STEP) + "/6 ......wait please");
    EXPECT_EQ(be_app->CountWindows(), WINDOWS_BEFORE);
    WRITE_FILE(APP_DIR / ("go" + B), "");
  }
  ASSERT_NE(SHOWN_GRAPH(), nullptr);
  EXPECT_EQ(MEMO_TEXT(), GOLDEN_REPORT());
}

TEST_F(TCompleteCommand, SecondPressRunsNothingAndShowsTheSameGraphAgainAlsoAfterOk)
{
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  BWindow *FIRST = GRAPH;
  CLICK(GRAPH->BUTTON2);
  // Without this wait the next press could find the window still visible and pass without its
  // being shown again.
  ASSERT_TRUE(WAIT_UNTIL([&] { return FIRST->IsHidden(); }));
  // Any further run would create the file anew, so its absence below proves that none took place.
  // The changed report shows in the same way that nothing is written again.
  std::filesystem::remove(APP_DIR / "runs");
  WRITE_FILE(WORK.PATH / "result.txt", "completed by the user\n");

  // Press 2 comes after Ok has hidden the window, press 3 while it is still on the screen.
  for (int PRESS = 2; PRESS <= 3; ++PRESS) {
    SCOPED_TRACE(PRESS);
    ASSERT_TRUE(COMPLETE_AND_GRAPH());
    EXPECT_EQ(GRAPH, FIRST);
    EXPECT_EQ(be_app->CountWindows(), WINDOWS_BEFORE + 1);
    EXPECT_FALSE(std::filesystem::exists(APP_DIR / "runs")) << "the benchmark ran again";
    EXPECT_EQ(MEMO_TEXT(), GOLDEN_REPORT());
    EXPECT_EQ(REPORT(), "completed by the user\n");
    EXPECT_EQ(RESULTAT.ELEMENTS, STORED_AVERAGES);
  }
}

TEST_F(TCompleteCommand, LaunchBeforeAndAfterLeavesTheCompleteTestAlone)
{
  ASSERT_TRUE(LAUNCH_AND_EXPECT(TEST_1_OUTPUT));
  // A single test started with Launch stores no average and writes no report.
  EXPECT_EQ(RESULTAT.ELEMENTS, TResultat{}.ELEMENTS);
  EXPECT_FALSE(std::filesystem::exists(WORK.PATH / "result.txt"));

  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
  // Launch hands over the parameter fields as -g and -m; the six runs of the complete test carry
  // the test number alone.
  EXPECT_EQ(RUNS_OF(APP_DIR), "-b1 -g4 -m16\n" + ALL_SIX_RUNS);

  CLICK(FORM->RADIOBUTTON3);
  ASSERT_TRUE(LAUNCH_AND_EXPECT("INTmem\ncopy:              3000.50 Mb/s\nscale:             2990.00 Mb/s\n"
                                "AVERAGE:           2999.75 Mb/s\n"));
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
  EXPECT_EQ(RESULTAT.ELEMENTS, STORED_AVERAGES);
  EXPECT_FALSE(GRAPH->IsHidden());
}

TEST_F(TCompleteCommand, TheParameterFieldsHaveNoInfluence)
{
  // Values that would show up after -g and -m if the complete test read the fields; the recorded
  // runs must be the plain six.
  FORM->EDIT1->SetText("0.001");
  FORM->EDIT2->SetText("it's 1 Mb");
  CLICK(FORM->RADIOBUTTON6);
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(RUNS_OF(APP_DIR), ALL_SIX_RUNS);
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
}

TEST_F(TCompleteCommand, AnEarlierReportIsReplacedWhole)
{
  // If the new report were written over the old text without cutting it off, whatever was longer
  // would remain at the end and the comparison would fail.
  WRITE_FILE(WORK.PATH / "result.txt", std::string(4000, '#') + "\nfrom an earlier run of the program\n");
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
}

// Each failure says where and why in the results area and leaves nothing done; the press
// after the cause is gone starts over and makes the whole report.
TEST_F(TCompleteCommand, AFailingStepLeavesTheStateNotRunAndTheNextPressStartsOver)
{
  struct TCase {
    const char *WHAT;
    const char *FILE; // beside the benchmark; none: the benchmark is missing
    const char *CONTENT;
    const char *WHERE;
    const char *REASON_HOLDS;
  };
  // The first text has a blank and a comma inside its figure. The second has a figure, but lacks
  // the AVERAGE line that the full output of this test carries.
  const TCase CASES[] = {
      {"a line that is not a number", "output-b2", "block 4 Kb: 3 980,25 Mb/s\n", "at step 2/6", "is not a number"},
      {"no counted line", "output-b3", "INTmem\ncopy: 3000.50 Mb/s\n", "at step 3/6", "no line"},
      {"a benchmark that fails", "fail-b5", "cannot map 64 Mb\n\n", "at step 5/6", "korvanis failed: cannot map 64 Mb"},
      {"a missing benchmark", nullptr, nullptr, "at step 1/6", "korvanis: not found"},
  };
  for (const TCase &CASE : CASES) {
    SCOPED_TRACE(CASE.WHAT);
    if (CASE.FILE != nullptr)
      WRITE_FILE(APP_DIR / CASE.FILE, CASE.CONTENT);
    else
      std::filesystem::rename(APP_DIR / "korvanis", APP_DIR / "korvanis.away");
    // Each round undoes its cause at the end, so the next one fails for its own reason only.
    ASSERT_TRUE(COMPLETE_AND_STOP(CASE.WHERE));
    EXPECT_NE(MEMO_TEXT().find(CASE.REASON_HOLDS), std::string::npos) << MEMO_TEXT();
    EXPECT_NOTHING_DONE();
    if (CASE.FILE != nullptr)
      std::filesystem::remove(APP_DIR / CASE.FILE);
    else
      std::filesystem::rename(APP_DIR / "korvanis.away", APP_DIR / "korvanis");
  }
  // The failed presses recorded runs as well, the first case at least -b1. They are cleared so
  // that the file shows whether the last press began again at step 1.
  std::filesystem::remove(APP_DIR / "runs");
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(RUNS_OF(APP_DIR), ALL_SIX_RUNS);
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
  EXPECT_EQ(RESULTAT.ELEMENTS, STORED_AVERAGES);
}

// The report no longer fits the disk: the earlier one stays whole, with no partial file beside it.
TEST_F(TCompleteCommand, AFullDiskKeepsTheEarlierReport)
{
  WRITE_FILE(WORK.PATH / "result.txt", "from an earlier run\n");
  // Room for each step's output, not for the report.
  ASSERT_TRUE(WITH_FILE_SIZE_LIMIT(GOLDEN_REPORT().size() / 2, [this] {
    // The callback yields a plain bool, which drops the assertion's message; the results area is
    // therefore printed by the outer assertion.
    return bool(COMPLETE_AND_STOP("before the report was saved"));
  })) << MEMO_TEXT();
  EXPECT_NE(MEMO_TEXT().find("Cannot write result.txt"), std::string::npos) << MEMO_TEXT();
  EXPECT_EQ(REPORT(), "from an earlier run\n");
  EXPECT_EQ(WORK_ENTRIES(), (std::set<std::string>{"result.txt", "text.txt", "text1.txt"}));
  // All six steps had ended by then, yet the averages count only once the report is saved.
  EXPECT_EQ(RESULTAT.ELEMENTS, TResultat{}.ELEMENTS);
  EXPECT_EQ(be_app->CountWindows(), WINDOWS_BEFORE);

  // The limit held only during the call above, so the same press now succeeds and replaces the
  // earlier report.
  ASSERT_TRUE(COMPLETE_AND_GRAPH());
  EXPECT_EQ(REPORT(), GOLDEN_REPORT());
}

// The real korvanis without room for its output: the stop line gives its own reason, or, when
// it could not even say why, the front-end's.
TEST_F(TCompleteCommand, OutputWithNoRoomIsTheReasonItStopped)
{
  INSTALL_REAL_KORVANIS(APP_DIR);
  // The limit holds for each file. Korvanis's own message is 69 characters long and fits into 80
  // bytes though the results do not; with 0 bytes not even the message can be written.
  const std::pair<rlim_t, std::string> CASES[] = {
      {80, "korvanis: cannot write the results to standard output: File too large"},
      {0, "korvanis's output could not be written to " + TEMP.PATH.string() + ": File too large"},
  };
  for (const auto &[LIMIT, REASON] : CASES) {
    SCOPED_TRACE(LIMIT);
    const std::string STOP_LINE = "Complet test stopped at step 1/6: korvanis failed: " + REASON;
    ASSERT_TRUE(WITH_FILE_SIZE_LIMIT(LIMIT, [&] {
      CLICK(FORM->BUTTON4);
      // The whole text is compared, not just its beginning, since the reason is the point here.
      return WAIT_UNTIL([&] { return MEMO_TEXT() == STOP_LINE; });
    })) << MEMO_TEXT();
    EXPECT_NOTHING_DONE();
    EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH)) << "a temporary file was left";
  }
}

TEST_F(TCompleteCommand, AnUnwritableDirectoryKeepsTheEarlierReport)
{
  WRITE_FILE(WORK.PATH / "result.txt", "from an earlier run\n");
  // Reading and entering stay allowed, but no file can be created in the directory.
  std::filesystem::permissions(WORK.PATH, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Permissions do not bind root, for whom the save would succeed. They are put back before
  // skipping, as the skip leaves the test at once.
  if (access(WORK.PATH.c_str(), W_OK) == 0) {
    std::filesystem::permissions(WORK.PATH, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this user writes in any directory; the plain tests cover it with a user who does not";
  }
  // Kept in a variable instead of asserted here: a failing ASSERT returns immediately and would
  // leave the directory read-only.
  const bool STOPPED = COMPLETE_AND_STOP("before the report was saved");
  std::filesystem::permissions(WORK.PATH, std::filesystem::perms::owner_all);
  ASSERT_TRUE(STOPPED);
  EXPECT_EQ(REPORT(), "from an earlier run\n");
  EXPECT_EQ(WORK_ENTRIES(), (std::set<std::string>{"result.txt", "text.txt", "text1.txt"}));
  EXPECT_EQ(RESULTAT.ELEMENTS, TResultat{}.ELEMENTS);
}

} // namespace
