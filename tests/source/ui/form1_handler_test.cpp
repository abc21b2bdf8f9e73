// The main window's handler: the choice of test, Launch, and what a failure leaves on the screen.
#include "form1_fixture.h"

#include "RadioButton.h"
#include "TextControl.h"

namespace {

using TLaunch = TShownForm1;
using STRINGS = std::vector<std::string>;

TEST_F(TLaunch, ShowsTheBenchmarksOutputUnchangedAndItsErrorOutputNot)
{
  // The arguments are those of an untouched window: the first radio button, "4" and "16". Status 0
  // is what keeps the warning off the screen; a failing run would show it.
  SET_OUTPUT("Test 1\nINT write 16 Kb : 1234.5 Mb/s\n\n  indented\tline\n", "a warning\n", 0);
  ASSERT_TRUE(LAUNCH_AND_EXPECT("Test 1\nINT write 16 Kb : 1234.5 Mb/s\n\n  indented\tline\n"));
  EXPECT_EQ(ARGUMENTS(), (STRINGS{"-b1", "-g4", "-m16"}));
}

TEST_F(TLaunch, ParameterTextsReachTheBenchmarkAsOneArgumentEachAsTyped)
{
  // Each pair is typed into EDIT1 and EDIT2. The script ends each argument with a NUL, so spaces
  // and empty texts can be told apart: the pair of empty texts must arrive as "-g" and "-m", not
  // vanish.
  const std::vector<std::pair<std::string, std::string>> TEXTS = {
      {"a b", "c  d "},
      {"it's", "'"},
      {"$(touch made_by_g)", "`touch made_by_m`"},
      {"1; touch made_by_semicolon", "2 && touch made_by_and | cat"},
      {"", ""},
      {"\"q\" \\ * ? ~ > x", "$HOME #c"},
  };
  // A number of its own in each output proves that the text shown comes from this run and not from
  // an earlier one.
  int RUN = 0;
  for (const auto &[G_TEXT, M_TEXT] : TEXTS) {
    SCOPED_TRACE("-g" + G_TEXT + " -m" + M_TEXT);
    FORM->EDIT1->SetText(G_TEXT.c_str());
    FORM->EDIT2->SetText(M_TEXT.c_str());
    const std::string OUTPUT = "run " + std::to_string(++RUN) + "\n";
    SET_OUTPUT(OUTPUT, "", 0);
    ASSERT_TRUE(LAUNCH_AND_EXPECT(OUTPUT));
    EXPECT_EQ(ARGUMENTS(), (STRINGS{"-b1", "-g" + G_TEXT, "-m" + M_TEXT}));
  }
  // The fixture made WORK the current directory, so a touch run by the shell would leave its file
  // here, beside the two the fixture wrote.
  for (const auto &ENTRY : std::filesystem::directory_iterator(WORK.PATH))
    EXPECT_TRUE(ENTRY.path().filename() == "text.txt" || ENTRY.path().filename() == "text1.txt")
        << ENTRY.path() << " was made by a shell command in a parameter";
}

TEST_F(TLaunch, AParameterTextIsReadAsItsFirst255Characters)
{
  // 250 sevens and 11 more characters make 261. The cut at 255 falls after "'; rm", so the
  // argument still holds a lone quote that the quoting must cope with.
  const std::string LONG = std::string(250, '7') + "'; rm -rf x";
  FORM->EDIT1->SetText(LONG.c_str());
  FORM->EDIT2->SetText("16");
  // With "hold" there, the script writes its arguments, creates "started" and waits for "go". The
  // results area can thus be read in the middle of the run.
  WRITE_FILE(APP_DIR / "hold", "");
  CLICK(FORM->BUTTON2);
  ASSERT_TRUE(WAIT_UNTIL([&] { return std::filesystem::exists(APP_DIR / "started"); }));
  // The progress text keeps its first 255 characters; the benchmark gets the cut text whole.
  EXPECT_EQ(MEMO_TEXT(), ("korvanis -b1 -g" + LONG).substr(0, 255));
  WRITE_FILE(APP_DIR / "go", "");
  // The fixture's output is empty, so an empty results area marks the end of the run.
  ASSERT_TRUE(WAIT_UNTIL([&] { return MEMO_TEXT().empty(); })) << MEMO_TEXT();
  EXPECT_EQ(ARGUMENTS(), (STRINGS{"-b1", "-g" + LONG.substr(0, 255), "-m16"}));
}

TEST_F(TLaunch, TheChosenRadioButtonIsTheNextRunsTest)
{
  const std::vector<BRadioButton *> RADIOS = {FORM->RADIOBUTTON1, FORM->RADIOBUTTON2, FORM->RADIOBUTTON3,
                                              FORM->RADIOBUTTON4, FORM->RADIOBUTTON5, FORM->RADIOBUTTON6};
  // The order jumps about so that no choice follows from the one before by counting up. The second
  // 1 presses a button that is already on, which must stay on.
  for (int ORDER : {4, 2, 6, 3, 5, 1, 1}) {
    SCOPED_TRACE(ORDER);
    CLICK(RADIOS[ORDER - 1]);
    for (std::size_t I = 0; I < RADIOS.size(); ++I)
      EXPECT_EQ(RADIOS[I]->Value(), static_cast<int>(I) == ORDER - 1 ? B_CONTROL_ON : B_CONTROL_OFF);
    const std::string OUTPUT = "test " + std::to_string(ORDER) + "\n";
    SET_OUTPUT(OUTPUT, "", 0);
    ASSERT_TRUE(LAUNCH_AND_EXPECT(OUTPUT));
    EXPECT_EQ(ARGUMENTS().at(0), "-b" + std::to_string(ORDER));
  }
}

TEST_F(TLaunch, CodesNoRadioButtonSendsLeaveTheChoiceAlone)
{
  // Test 5 is chosen first because 1 is the start value: a code that reset the choice would
  // otherwise go unnoticed.
  CLICK(FORM->RADIOBUTTON5);
  // The radio buttons send 79002 to 79007. These codes are the two text fields', the neighbours on
  // either side of the control codes, the one just after the radio buttons', the About window's Ok
  // and zero.
  for (uint32 CODE : {79000u, 79001u, 79008u, 78999u, 79013u, 80001u, 0u})
    FORM->PostMessage(CODE);
  SET_OUTPUT("after\n", "", 0);
  ASSERT_TRUE(LAUNCH_AND_EXPECT("after\n"));
  EXPECT_EQ(ARGUMENTS(), (STRINGS{"-b5", "-g4", "-m16"}));
}

TEST_F(TLaunch, TheProgressTextIsShownWhileTheBenchmarkRuns)
{
  // The quotes and the space make the typed text differ from any form quoted for the shell.
  FORM->EDIT1->SetText("0.5 'x'");
  WRITE_FILE(APP_DIR / "hold", "");
  SET_OUTPUT("finished\n", "", 0);
  CLICK(FORM->BUTTON2);
  ASSERT_TRUE(WAIT_UNTIL([&] { return std::filesystem::exists(APP_DIR / "started"); }));
  // The parameter texts as typed, not as quoted for the shell.
  EXPECT_EQ(MEMO_TEXT(), "korvanis -b1 -g0.5 'x' -m16......wait please");
  WRITE_FILE(APP_DIR / "go", "");
  EXPECT_TRUE(WAIT_UNTIL([&] { return MEMO_TEXT() == "finished\n"; })) << MEMO_TEXT();
}

TEST_F(TLaunch, LineBreaksOfAnyKindAreShownAsLineFeeds)
{
  // CR LF counts as one break and a lone CR as one, so "a\rb\r\rc" has an empty line before c. A
  // last line without a break gets one, but empty output stays empty.
  const std::vector<std::pair<std::string, std::string>> OUTPUTS = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r\rc", "a\nb\n\nc\n"},
      {"no break at the end", "no break at the end\n"},
      {"x\r\n", "x\n"},
      {"", ""},
  };
  for (const auto &[WRITTEN, SHOWN] : OUTPUTS) {
    SET_OUTPUT(WRITTEN, "", 0);
    EXPECT_TRUE(LAUNCH_AND_EXPECT(SHOWN));
  }
}

TEST_F(TLaunch, TwoPressesShowOnlyTheSecondOutputAndTouchNoFileOfTheUsers)
{
  SET_OUTPUT("first run\n", "", 0);
  ASSERT_TRUE(LAUNCH_AND_EXPECT("first run\n"));
  // The error output comes with status 0 here, so it must neither appear nor stay behind as a
  // file.
  SET_OUTPUT("second run\n", "its error output\n", 0);
  ASSERT_TRUE(LAUNCH_AND_EXPECT("second run\n"));

  EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH)) << "a temporary file was left";
  EXPECT_EQ(READ_FILE(WORK.PATH / "text.txt"), "the user's own notes\n");
  EXPECT_EQ(READ_FILE(WORK.PATH / "text1.txt"), "more of them\n");
  // The contents were compared above; the count catches a new file put beside them.
  std::size_t ENTRIES = 0;
  for ([[maybe_unused]] const auto &ENTRY : std::filesystem::directory_iterator(WORK.PATH))
    ++ENTRIES;
  EXPECT_EQ(ENTRIES, 2u);
}

struct TFailedRun {
  const char *CASE;
  std::function<void(const std::filesystem::path &)> BREAK; // does it to the application directory
  std::vector<std::string> SHOWN_PARTS;                     // in this order
  std::string SHOWN_WHOLE;                                  // when the whole text is known
};

TEST_F(TLaunch, AFailedRunShowsItsOutputThenItsErrorOutput)
{
  // APP_DIRECTORY ends in a slash and the expected path has one more, hence "//korvanis". In the
  // failure status case the output lacks a last line break, and one must be added so that the
  // error output starts on its own line.
  const std::vector<TFailedRun> RUNS = {
      {"missing",
       [](const auto &DIR) { std::filesystem::remove(DIR / "korvanis"); },
       {APP_DIR.string() + "//korvanis", "not found"},
       ""},
      {"not executable",
       [](const auto &DIR) {
         std::filesystem::permissions(DIR / "korvanis",
                                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       },
       {APP_DIR.string() + "//korvanis", "Permission denied"},
       ""},
      {"failure status",
       [this](const auto &) { SET_OUTPUT("partial\r\nresult", "-g x is not a number\n", 2); },
       {},
       "partial\nresult\n-g x is not a number\n"},
      {"silent failure", [this](const auto &) { SET_OUTPUT("", "", 1); }, {}, "korvanis failed and wrote nothing\n"},
  };
  for (const TFailedRun &RUN : RUNS) {
    SCOPED_TRACE(RUN.CASE);
    // Puts back the program that the case before may have removed or made unexecutable. The good
    // run that follows proves it works, so a later failure is due to BREAK alone.
    WRITE_PROGRAM(APP_DIR / "korvanis", TEST_BENCHMARK);
    SET_OUTPUT("", "", 0);
    ASSERT_TRUE(LAUNCH_AND_EXPECT(""));
    RUN.BREAK(APP_DIR);
    const std::string SHOWN = LAUNCH_AND_WAIT();
    // An empty SHOWN_WHOLE means that only parts of the text are known, as with the shell's own
    // messages.
    if (!RUN.SHOWN_WHOLE.empty()) {
      EXPECT_EQ(SHOWN, RUN.SHOWN_WHOLE);
    }
    // Each search starts where the last part was found, which is what checks the order of the
    // parts.
    std::size_t AT = 0;
    for (const std::string &PART : RUN.SHOWN_PARTS) {
      AT = SHOWN.find(PART, AT);
      EXPECT_NE(AT, std::string::npos) << "\"" << PART << "\" missing from \"" << SHOWN << "\"";
      if (AT == std::string::npos)
        break;
    }
    EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH)) << "a temporary file was left";
  }
}

// The real korvanis without room for its output: the results area ends with its own reason, or,
// when it could not even say why, with the front-end's.
TEST_F(TLaunch, OutputWithNoRoomIsTheReasonShown)
{
  INSTALL_REAL_KORVANIS(APP_DIR);
  // The first reason is 70 bytes long, so it can still be written under a limit of 80. Under 0 not
  // one byte can, and the front-end has to give the reason.
  const std::pair<rlim_t, std::string> CASES[] = {
      {80, "korvanis: cannot write the results to standard output: File too large\n"},
      {0, "korvanis's output could not be written to " + TEMP.PATH.string() + ": File too large\n"},
  };
  // Plain names, not a structured binding: clang 14 lets no lambda capture one.
  for (const auto &CASE : CASES) {
    const rlim_t LIMIT = CASE.first;
    const std::string &REASON = CASE.second;
    SCOPED_TRACE(LIMIT);
    // Only the end is compared, since results written before the limit was reached may stand in
    // front. The size check comes first because the unsigned subtraction would wrap on a shorter
    // text.
    const auto SHOWS_REASON = [&] {
      return MEMO_TEXT().size() >= REASON.size() &&
             MEMO_TEXT().compare(MEMO_TEXT().size() - REASON.size(), REASON.size(), REASON) == 0;
    };
    // Both the click and the wait belong inside: the limit is lifted as soon as the function
    // returns, and a benchmark started or still writing after that would find room. The two
    // reasons differ, so the first case's text cannot end the second wait early.
    ASSERT_TRUE(WITH_FILE_SIZE_LIMIT(LIMIT, [&] {
      CLICK(FORM->BUTTON2);
      return WAIT_UNTIL(SHOWS_REASON);
    })) << MEMO_TEXT();
    EXPECT_TRUE(IS_EMPTY_DIR(TEMP.PATH)) << "a temporary file was left";
  }
}

TEST_F(TLaunch, AFailureInTheHandlerReplacesTheProgressTextWithOneLineAndTheWindowGoesOn)
{
  const std::string NOWHERE = (TEMP.PATH / "no such directory").string();
  setenv("TMPDIR", NOWHERE.c_str(), 1);
  CLICK(FORM->BUTTON2);
  // Searching backwards from position 0 can match only at the start of the text.
  ASSERT_TRUE(WAIT_UNTIL([&] { return MEMO_TEXT().rfind("No temporary directory", 0) == 0; })) << MEMO_TEXT();
  EXPECT_EQ(MEMO_TEXT().find('\n'), std::string::npos) << MEMO_TEXT();
  EXPECT_FALSE(std::filesystem::exists(APP_DIR / "args")) << "the benchmark ran without a place for its output";

  // The same window is used again, now with a usable directory, to show that the failure did not
  // end its message loop.
  setenv("TMPDIR", TEMP.PATH.c_str(), 1);
  SET_OUTPUT("back to work\n", "", 0);
  EXPECT_TRUE(LAUNCH_AND_EXPECT("back to work\n"));
}

TEST_F(TLaunch, QuitButtonEndsTheWindow)
{
  // The pointer turns null by itself when Qt destroys the widget, so it can be asked after the
  // window has gone.
  const QPointer<QWidget> ON_SCREEN = WIDGET_OF(FORM->AVIEW)->window();
  CLICK(FORM->BUTTON1);
  EXPECT_TRUE(WAIT_UNTIL([&] { return ON_SCREEN.isNull(); }));
  // The window has deleted itself; without this, TearDown would post a quit request to it.
  FORM = nullptr;
}

} // namespace
