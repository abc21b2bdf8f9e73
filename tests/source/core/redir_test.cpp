/*
 * Checks how command lines are quoted, split and run, and how programs and files are found. The
 * first tests compare text only; the later ones run small scripts in a scratch directory and read
 * back what these wrote. EXECUTEREDIR goes through the shell and answers with a bool, while
 * DOSEXECUTE reports in the globals IOSTATUS and EXECUTERESULT, which the tests that change them
 * set back to 0. A file named MARKER appears only if something ran that should not have.
 */
#include "redir.h"

#include "../wait_until.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written by closing the quotes, adding \' and opening them again. An empty text needs '' or the
// word would vanish from the command.
TEST(ShellWord, QuotesEveryCharacterLiterally)
{
  EXPECT_EQ(SHELL_WORD(""), "''");
  EXPECT_EQ(SHELL_WORD("text.txt"), "'text.txt'");
  EXPECT_EQ(SHELL_WORD("it's"), "'it'\\''s'");
  EXPECT_EQ(SHELL_WORD("''"), "''\\'''\\'''");
  EXPECT_EQ(SHELL_WORD("$(x) `y` ;|*\n\\"), "'$(x) `y` ;|*\n\\'");
}

TEST(RedirCommand, ArgumentsThenInputOutputAndErrorRedirections)
{
  struct TCase {
    std::string PROGNAME, COMLINE, IN, OUT, ERR, COMMAND;
  };
  // COMLINE goes in as it is, so its quoting is up to the caller; the other names are quoted here.
  // Blanks at the end of the program name are dropped, a tab is kept. An empty file name means no
  // redirection. Equal names for output and error become 2>&1, since opening one file twice would
  // let the two streams overwrite each other.
  const TCase CASES[] = {
      {"/app//korvanis ", "-b1 -g'4' -m'16'", "", "text.txt", "text1.txt",
       "'/app//korvanis' -b1 -g'4' -m'16' > 'text.txt' 2> 'text1.txt'"},
      {"p", "-x", "", "", "", "'p' -x"},
      {"p", "", "", "", "", "'p' "},
      {"p", "", "in", "", "", "'p'  < 'in'"},
      {"p", "a", "", "out", "out", "'p' a > 'out' 2>&1"},
      {"p", "a", "", "out", "OUT", "'p' a > 'out' 2> 'OUT'"},
      {"p", "a", "", "", "err", "'p' a 2> 'err'"},
      {"p", "a", "in", "out", "err", "'p' a < 'in' > 'out' 2> 'err'"},
      {"p   ", "a", "", "", "", "'p' a"},
      {"my prog\t ", "a", "", "", "", "'my prog\t' a"},
      {"it's", "", "", "o'o", "", "'it'\\''s'  > 'o'\\''o'"},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(REDIR_COMMAND(CASE.PROGNAME, CASE.COMLINE, CASE.IN, CASE.OUT, CASE.ERR), CASE.COMMAND);
}

TEST(RedirCommand, IsBuiltWholeHoweverLong)
{
  // Well beyond 255 characters, so a bounded buffer anywhere on the way would cut the command.
  const std::string DIRECTORY = "/" + std::string(400, 'd') + "/";
  const std::string COMMAND = REDIR_COMMAND(DIRECTORY + "/korvanis ", "-b1", "", "text.txt", "text1.txt");
  EXPECT_EQ(COMMAND, SHELL_WORD(DIRECTORY + "/korvanis") + " -b1 > 'text.txt' 2> 'text1.txt'");
}

TEST(SplitComline, BlanksTabsAndLineFeedsSeparateAndDoubleQuotesJoin)
{
  struct TCase {
    std::string COMLINE;
    std::vector<std::string> WORDS;
  };
  // Double quotes are removed and may begin inside a word, so -g"4 GB" is the one word "-g4 GB". A
  // quoted nothing still counts as a word, and an open quote reaches to the end. Single quotes
  // have no meaning here, unlike in the shell.
  const TCase CASES[] = {
      {"", {}},
      {" \t\n", {}},
      {"-b1 -g4  -m16", {"-b1", "-g4", "-m16"}},
      {"a\tb\nc", {"a", "b", "c"}},
      {"\"two words\" x", {"two words", "x"}},
      {"-g\"4 GB\"", {"-g4 GB"}},
      {"\"\" x", {"", "x"}},
      {"'single' \"a\tb\nc\"", {"'single'", "a\tb\nc"}},
      {"\"open to the end", {"open to the end"}},
  };
  for (const TCase &CASE : CASES)
    EXPECT_EQ(SPLIT_COMLINE(CASE.COMLINE), CASE.WORDS) << testing::PrintToString(CASE.COMLINE);
}

TEST(PathRoutines, FixpathAndCompletedir)
{
  EXPECT_EQ(FIXPATH("/boot/home/app"), "/boot/home/app");
  EXPECT_EQ(FIXPATH("\\boot\\home/app\\"), "/boot/home/app/");
  EXPECT_EQ(FIXPATH(""), "");
  // An empty directory stays empty: a slash added to it would name the root. "c:" gets none
  // either.
  EXPECT_EQ(COMPLETEDIR(""), "");
  EXPECT_EQ(COMPLETEDIR("/bin"), "/bin/");
  EXPECT_EQ(COMPLETEDIR("/bin/"), "/bin/");
  EXPECT_EQ(COMPLETEDIR("c:"), "c:");
}

// These calls have no effect on the program's streams. Those with an answer must give false, and
// none may create the file it was given.
TEST(RedirectionFamily, ReportsFailureAndChangesNothing)
{
  EXPECT_FALSE(CHANGEREDIROUT("out.txt", false));
  EXPECT_FALSE(CHANGEREDIROUT("out.txt", true));
  EXPECT_FALSE(CHANGEREDIRIN("in.txt"));
  EXPECT_FALSE(CHANGEREDIRERROR("err.txt", true));
  INITREDIR();
  RESTOREREDIROUT();
  RESTOREREDIRIN();
  RESTOREREDIRERROR();
  DISABLEREDIROUT();
  DISABLEREDIRIN();
  DISABLEREDIRERROR();
  ENABLEREDIROUT();
  ENABLEREDIRIN();
  ENABLEREDIRERROR();
  REDIRDISABLEALL();
  REDIRENABLEALL();
  EXPECT_FALSE(FILEEXIST("out.txt"));
  EXPECT_FALSE(FILEEXIST("in.txt"));
}

// A scratch directory holding "show", which prints each argument in brackets on standard
// output and "err" on standard error.
class Redir : public TScratchDir {
protected:
  // The base comes first: the script is written under a relative name, into the scratch directory.
  void SetUp() override
  {
    TScratchDir::SetUp();
    // The brackets make word boundaries visible: "a b" as one argument prints [a b], as two it
    // prints [a] and [b]. With printf, an argument such as -n is printed like any other, where
    // echo could take it as an option.
    WRITE_SCRIPT("show", "for A in \"$@\"; do printf '[%s]\\n' \"$A\"; done\necho err >&2\n");
  }
};

// Names the shell would otherwise split, expand or run; each would create MARKER if it did.
const std::string HOSTILE_NAMES[] = {
    "with blanks",
    "it's",
    "$(touch MARKER)",
    "`touch MARKER`",
    "a;touch MARKER",
    "a|touch MARKER",
    "a&&touch MARKER",
    "*",
    "line\nfeed",
    "-n",
    "'",
    "a'\\''b",
    "\"$HOME\"",
    "~",
    "a > MARKER",
};

TEST_F(Redir, HostileNamesReachTheShellAsSingleWords)
{
  for (const std::string &NAME : HOSTILE_NAMES) {
    SCOPED_TRACE(NAME);
    // The prefixes give program, output and error three different names in the one directory.
    const std::string PROGRAM = "prog " + NAME;
    std::filesystem::copy_file("show", PROGRAM);
    const std::string OUT = "out " + NAME, ERR = "err " + NAME;
    // The name is passed as a word of its own and again joined to -g, and also serves as program
    // and file name. The blank after the program name must be dropped, or the shell would look for
    // another file.
    EXPECT_TRUE(EXECUTEREDIR((DIR / PROGRAM).string() + " ", SHELL_WORD(NAME) + " -g" + SHELL_WORD(NAME), "", OUT, ERR));
    EXPECT_EQ(READ_FILE(OUT), "[" + NAME + "]\n[-g" + NAME + "]\n");
    EXPECT_EQ(READ_FILE(ERR), "err\n");
    // The exact listing shows both that the files got their literal names and that no MARKER was
    // made.
    EXPECT_EQ(ENTRIES(), (std::set<std::string>{"show", PROGRAM, OUT, ERR}));
    std::filesystem::remove(PROGRAM);
    std::filesystem::remove(OUT);
    std::filesystem::remove(ERR);
  }
}

TEST_F(Redir, InputAndTheSharedOutputFile)
{
  const std::string INPUT = "in $(touch MARKER) 'x'";
  WRITE_FILE(INPUT, "line 1\nline 2\n");
  EXPECT_TRUE(EXECUTEREDIR("/bin/cat", "", INPUT, "both", ""));
  EXPECT_EQ(READ_FILE("both"), "line 1\nline 2\n");
  // The same name for output and error: one file gets both, in order.
  EXPECT_TRUE(EXECUTEREDIR("./show ", "a", "", "both", "both"));
  // The lines from the run before are gone: output files are emptied, not added to.
  EXPECT_EQ(READ_FILE("both"), "[a]\nerr\n");
  // Names differing in case are different files.
  EXPECT_TRUE(EXECUTEREDIR("./show ", "a", "", "both", "BOTH"));
  EXPECT_EQ(READ_FILE("both"), "[a]\n");
  EXPECT_EQ(READ_FILE("BOTH"), "err\n");
  EXPECT_EQ(ENTRIES(), (std::set<std::string>{"show", INPUT, "both", "BOTH"}));
}

TEST_F(Redir, LongDirectoriesAndNamesRunWhole)
{
  // Three components of 200 characters: far beyond 255 in all.
  std::filesystem::path APP_DIRECTORY = DIR;
  // Each component stays within the usual limit of 255 bytes for one name; only the whole path
  // goes beyond it.
  for (char C : {'a', 'b', 'c'})
    APP_DIRECTORY /= std::string(200, C);
  std::filesystem::create_directories(APP_DIRECTORY);
  std::filesystem::copy_file("show", APP_DIRECTORY / "korvanis");
  const std::string OUT = (APP_DIRECTORY / ("out" + std::string(200, 'o'))).string();
  const std::string ERR = (APP_DIRECTORY / ("err" + std::string(200, 'e'))).string();
  const std::string LONG_ARGUMENT(5000, 'g');
  EXPECT_TRUE(EXECUTEREDIR(APP_DIRECTORY.string() + "//korvanis ", "-b1 -g" + SHELL_WORD(LONG_ARGUMENT), "", OUT, ERR));
  EXPECT_EQ(READ_FILE(OUT), "[-b1]\n[-g" + LONG_ARGUMENT + "]\n");
  EXPECT_EQ(READ_FILE(ERR), "err\n");
}

TEST_F(Redir, TrueOnlyForACommandThatRanAndEndedWithStatusZero)
{
  WRITE_SCRIPT("fail3", "exit 3\n");
  WRITE_SCRIPT("killed", "kill -9 $$\n");
  WRITE_SCRIPT("touches", "touch MARKER\n");
  struct TCase {
    std::string PROGNAME, COMLINE;
    bool RESULT;
  };
  const TCase CASES[] = {
      {"./show", "", true},         {"./fail3", "", false},
      {"./killed", "", false},      {"./no such program", "", false}, // the shell's 127
      {"./touches", "\0x"s, false}, // a zero byte: the command cannot reach the shell whole
  };
  // Values that no run would leave by chance; they must still be there afterwards, as EXECUTEREDIR
  // does not report through these variables.
  IOSTATUS = 5;
  EXECUTERESULT = 6;
  for (const TCase &CASE : CASES)
    EXPECT_EQ(EXECUTEREDIR(CASE.PROGNAME, CASE.COMLINE, "", "out", "err"), CASE.RESULT) << CASE.PROGNAME;
  // Had the command been cut at its zero byte, "touches" would have run and made the file.
  EXPECT_FALSE(FILEEXIST("MARKER"));
  EXPECT_EQ(IOSTATUS, 5);
  EXPECT_EQ(EXECUTERESULT, 6);
  IOSTATUS = 0;
  EXECUTERESULT = 0;
}

// A program that ends while a command runs (a quit request does not wait for it) ends the command
// too, even when the thread that started it blocks the signals the program handles itself.
TEST_F(Redir, ACommandStillRunningEndsWithTheProgram)
{
  // exec keeps the process number, so the number in pid.txt is that of sleep itself.
  WRITE_SCRIPT("lingers", "echo $$ > pid.txt\nexec sleep 60\n");
  // The child plays the program that ends; the test process stays behind to see what becomes of
  // the command.
  const pid_t PROGRAM = fork();
  ASSERT_GE(PROGRAM, 0);
  if (PROGRAM == 0) {
    // A new thread takes over the signal mask of the thread that creates it, so SIGTERM is blocked
    // before the thread starts.
    sigset_t BLOCKED;
    sigemptyset(&BLOCKED);
    sigaddset(&BLOCKED, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &BLOCKED, nullptr);
    // Detached, since the program must be able to end while this thread still waits for the
    // command.
    std::thread([] { EXECUTEREDIR("./lingers", "", "", "", ""); }).detach();
    // The shell creates the file before it writes the number, so the wait is for contents and not
    // just for the file.
    WAIT_UNTIL([] { return FILEEXIST("pid.txt") && !READ_FILE("pid.txt").empty(); }, [] { usleep(1000); });
    // Ends the way a program normally does, with exit handlers and static destructors, which _exit
    // would skip. It also keeps the child from running on into the rest of the tests.
    std::exit(0);
  }
  int STATUS = 0;
  ASSERT_EQ(waitpid(PROGRAM, &STATUS, 0), PROGRAM);
  ASSERT_TRUE(WIFEXITED(STATUS));
  const pid_t COMMAND = std::stoi(READ_FILE("pid.txt"));
  // The command was the program's grandchild: ended, it is reaped or left a zombie.
  const auto ENDED = [COMMAND] {
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still does, so its
    // state has to be read below.
    if (kill(COMMAND, 0) != 0)
      return errno == ESRCH;
    const std::string STAT = READ_FILE("/proc/" + std::to_string(COMMAND) + "/stat");
    // The state letter follows the process name, which stands in parentheses and may contain some
    // itself; hence the search for the last one.
    const std::size_t AFTER_NAME = STAT.rfind(')');
    return AFTER_NAME != std::string::npos && STAT.compare(AFTER_NAME, 3, ") Z") == 0;
  };
  EXPECT_TRUE(WAIT_UNTIL(ENDED, [] { usleep(10000); })) << "the command outlived its program";
}

TEST_F(Redir, DosexecuteSetsItsStatusVariables)
{
  // DOSEXECUTE takes no file names for output, so the script itself records its arguments.
  WRITE_SCRIPT("record", "for A in \"$@\"; do printf '[%s]\\n' \"$A\"; done > args.out\n");
  struct TCase {
    std::string PROGNAME, COMLINE;
    std::int32_t IOSTATUS;
    std::uint16_t EXECUTERESULT;
  };
  // A status of 127 counts as a command that could not be started, even when the program chose it
  // itself: IOSTATUS is 8. A signal gives 128 plus its number, 137 for signal 9. An empty name
  // gives 2, and a zero byte in the arguments gives 8 with nothing run.
  const TCase CASES[] = {
      {"/bin/sh", "-c \"exit 3\"", 0, 3},
      {"\\bin\\sh", "-c \"exit 4\"", 0, 4}, // backslashes become slashes
      {"/bin/sh", "-c true", 0, 0},
      {"", "-c true", 2, 0},
      {"./no such program", "", 8, 127},
      {"sh", "-c true", 8, 127}, // not looked up on the search path
      {"/bin/sh", "-c \"exit 127\"", 8, 127},
      {"/bin/sh", "-c \"kill -9 $$\"", 8, 128 + 9},
      {"/bin/sh"s, "-c \"touch MARKER\"\0"s, 8, 0},
  };
  for (const TCase &CASE : CASES) {
    // Neither value is expected in any case, so a variable that was not set would be noticed.
    IOSTATUS = -1;
    EXECUTERESULT = 99;
    DOSEXECUTE(CASE.PROGNAME, CASE.COMLINE);
    EXPECT_EQ(IOSTATUS, CASE.IOSTATUS) << CASE.PROGNAME << " " << CASE.COMLINE;
    EXPECT_EQ(EXECUTERESULT, CASE.EXECUTERESULT) << CASE.PROGNAME << " " << CASE.COMLINE;
  }
  EXPECT_FALSE(FILEEXIST("MARKER"));

  // Tab and line feed separate, "" is an empty argument, and '$(x)' arrives with its quotes
  // because no shell reads the line.
  DOSEXECUTE("./record", "a \"b c\"\td\ne \"\" '$(x)'");
  EXPECT_EQ(IOSTATUS, 0);
  EXPECT_EQ(READ_FILE("args.out"), "[a]\n[b c]\n[d]\n[e]\n[]\n['$(x)']\n");
  IOSTATUS = 0;
  EXECUTERESULT = 0;
}

// PATH is replaced while a test runs and put back afterwards.
class LocateExeFile : public TScratchDir {
protected:
  void SetUp() override
  {
    TScratchDir::SetUp();
    // Copied at once, as a later setenv may invalidate the pointer. Left empty when PATH is not
    // set, so that TearDown can tell unset from set to nothing.
    if (const char *PATH = std::getenv("PATH"))
      FORMER_PATH = PATH;
    std::filesystem::create_directories("one");
    std::filesystem::create_directories("two");
    WRITE_FILE("two/tool", "");
    // "both" exists in each directory, so the one that is found shows the order of the search.
    WRITE_FILE("one/both", "");
    WRITE_FILE("two/both", "");
    std::filesystem::create_directories("two/folder");
  }
  void TearDown() override
  {
    // The environment belongs to the whole process; a changed PATH would carry over into the tests
    // that follow.
    if (FORMER_PATH)
      ::setenv("PATH", FORMER_PATH->c_str(), 1);
    else
      ::unsetenv("PATH");
    TScratchDir::TearDown();
  }
  std::optional<std::string> FORMER_PATH;
};

TEST_F(LocateExeFile, SearchesTheNameThenEachDirectoryInOrder)
{
  const std::string ONE = (DIR / "one").string(), TWO = (DIR / "two").string();
  // A long entry that leads nowhere, put first: the search has to get past it to the next
  // directory.
  const std::string FAR_AWAY = std::string(300, '/') + "nowhere";
  struct TCase {
    std::optional<std::string> PATH;
    std::string FILENAME;
    bool FOUND;
    std::string RESULT;
  };
  // Both ':' and ';' separate directories, and empty entries are passed over. The plain name is
  // tried before any directory, so "two/tool" is found although PATH names only "one". When
  // nothing is found the name stays as it was.
  const TCase CASES[] = {
      {ONE + ":" + TWO, "tool", true, TWO + "/tool"},
      {ONE + ";" + TWO + "/", "tool", true, TWO + "/tool"},
      {ONE + ":" + TWO, "both", true, ONE + "/both"},
      {TWO + ";" + ONE, "both", true, TWO + "/both"},
      {ONE + ":" + TWO, "folder", true, TWO + "/folder"}, // a directory counts
      {ONE, "tool", false, "tool"},
      {std::nullopt, "tool", false, "tool"},
      {"", "tool", false, "tool"},
      {ONE + "::" + TWO + ";", "missing", false, "missing"},
      {"two", "tool", true, "two/tool"},                   // relative directories too
      {FAR_AWAY + ":" + TWO, "tool", true, TWO + "/tool"}, // no bound on the search path
      {ONE, "two/tool", true, "two/tool"},                 // the name itself first
      {ONE, (DIR / "one").string(), true, ONE},
  };
  for (const TCase &CASE : CASES) {
    if (CASE.PATH)
      ::setenv("PATH", CASE.PATH->c_str(), 1);
    else
      ::unsetenv("PATH");
    // LOCATEEXEFILE writes the path it found into its argument, so each case works on a copy.
    std::string FILENAME = CASE.FILENAME;
    EXPECT_EQ(LOCATEEXEFILE(FILENAME), CASE.FOUND) << CASE.FILENAME << " in " << CASE.PATH.value_or("(unset)");
    EXPECT_EQ(FILENAME, CASE.RESULT);
  }
  EXPECT_TRUE(FILEEXIST("one"));
  EXPECT_TRUE(FILEEXIST("two/tool"));
  EXPECT_FALSE(FILEEXIST(""));
  // Cut at the zero byte the name would be that of an existing file; taken whole it names none.
  EXPECT_FALSE(FILEEXIST("two/tool\0x"s));
}

} // namespace
