/*
 * Checks how bytes become a list of lines, how the list becomes text again, and how it is loaded
 * and saved. Splitting accepts three line endings while TEXT writes a single one, so a round trip
 * normalises endings but must keep the other bytes. The file tests run inside a scratch directory,
 * which lets them use relative names and list the entries afterwards to detect leftovers from a
 * save.
 */
#include "text_lines.h"

#include "front_error.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> LINES_OF(const TTextLines &LIST)
{
  std::vector<std::string> LINES;
  for (std::size_t I = 0; I < LIST.COUNT(); ++I)
    LINES.emplace_back(LIST.LINE(I));
  return LINES;
}

using TLines = std::vector<std::string>;

TEST(TextLines, SplitsAtLfCrAndCrlf)
{
  struct TCase {
    std::string BYTES;
    TLines LINES;
  };
  // An ending closes a line and does not open another: "a\n" is one line, "\n" is one empty line,
  // and no bytes give no lines. The last case passes its length, because a plain literal would
  // stop at the first zero byte.
  const TCase CASES[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\n", {"a"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},   // LF then CR: two breaks
      {"a\r\r\n", {"a", ""}}, // CR, then CRLF
      {"a\r\n\r\n", {"a", ""}},
      {"\r\r", {"", ""}},
      {std::string("x\0y\n\0", 5), {std::string("x\0y", 3), std::string("\0", 1)}},
  };
  for (const TCase &CASE : CASES) {
    EXPECT_EQ(LINES_OF(TTextLines::FROM_BYTES(CASE.BYTES)), CASE.LINES) << testing::PrintToString(CASE.BYTES);
  }
}

TEST(TextLines, TextEndsEveryLineWithOneLf)
{
  // The last line had no ending in the input and still gets one here.
  EXPECT_EQ(TTextLines::FROM_BYTES("a\r\nb\rc").TEXT(), "a\nb\nc\n");
  EXPECT_EQ(TTextLines::FROM_BYTES("").TEXT(), "");
  EXPECT_EQ(TTextLines::FROM_BYTES("\n\n").TEXT(), "\n\n");
  TTextLines LIST;
  LIST.ADD("Test : 1");
  LIST.ADD("");
  LIST.ADD("Average=4050.5");
  EXPECT_EQ(LIST.TEXT(), "Test : 1\n\nAverage=4050.5\n");
}

TEST(TextLines, KeepsEveryByteAndAnyLength)
{
  std::string ALL_BYTES;
  for (int C = 0; C < 256; ++C)
    if (C != '\n' && C != '\r')
      ALL_BYTES += static_cast<char>(C);
  // One line of 8 MiB, to show that no fixed buffer limits the length.
  const std::string LONG_LINE(8 << 20, 'x');
  const TTextLines LIST = TTextLines::FROM_BYTES(ALL_BYTES + "\n" + LONG_LINE);
  ASSERT_EQ(LIST.COUNT(), 2u);
  EXPECT_EQ(LIST.LINE(0), ALL_BYTES);
  EXPECT_EQ(LIST.LINE(1), LONG_LINE);
  EXPECT_EQ(LIST.TEXT(), ALL_BYTES + "\n" + LONG_LINE + "\n");
}

TEST(TextLines, AMillionLinesOfMixedEndings)
{
  std::string BYTES;
  const char *ENDINGS[] = {"\n", "\r", "\r\n"};
  // The digit in front of each ending keeps a CR from meeting the LF of the next line, which would
  // merge two breaks into one. A digit and one LF per line give the 2000000 bytes expected below.
  for (int I = 0; I < 1000000; ++I)
    BYTES += std::to_string(I % 10) + ENDINGS[I % 3];
  const TTextLines LIST = TTextLines::FROM_BYTES(BYTES);
  ASSERT_EQ(LIST.COUNT(), 1000000u);
  EXPECT_EQ(LIST.LINE(0), "0");
  EXPECT_EQ(LIST.LINE(999999), "9");
  EXPECT_EQ(LIST.TEXT().size(), 2000000u);
}

class TextLinesFiles : public TScratchDir {};

TEST_F(TextLinesFiles, LoadsWhatSaveWrote)
{
  // The s suffix keeps the zero byte and what follows it; as a plain literal the text would end
  // after the first CRLF.
  const std::string BYTES = "run A: 1 Mb\r\n\0bin\xFF\rlast"s;
  WRITE_FILE("text.txt", BYTES);
  const TTextLines LIST = TTextLines::LOAD_FROM_FILE("text.txt");
  EXPECT_EQ(LIST.TEXT(), TTextLines::FROM_BYTES(BYTES).TEXT());
  LIST.SAVE_TO_FILE("result.txt");
  EXPECT_EQ(READ_FILE("result.txt"), LIST.TEXT());
  EXPECT_EQ(ENTRIES(), (std::set<std::string>{"text.txt", "result.txt"}));
}

TEST_F(TextLinesFiles, LoadingWhatCannotBeReadThrows)
{
  std::filesystem::create_directory("folder");
  for (const std::string NAME : {"missing.txt", "folder", ""}) {
    try {
      TTextLines::LOAD_FROM_FILE(NAME);
      // Reached when nothing was thrown; without it a load that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << NAME << " loaded";
    } catch (const EFrontError &ERROR) {
      EXPECT_NE(std::string(ERROR.what()).find("Cannot read " + NAME), std::string::npos) << ERROR.what();
    }
  }
}

TEST_F(TextLinesFiles, SaveReplacesTheOldFileWhole)
{
  // Far longer than the four bytes saved next, so writing over the old content without shortening
  // the file would leave a visible tail.
  WRITE_FILE("result.txt", std::string(100000, 'o'));
  TTextLines LIST;
  LIST.ADD("new");
  LIST.SAVE_TO_FILE("result.txt");
  EXPECT_EQ(READ_FILE("result.txt"), "new\n");
  EXPECT_EQ(ENTRIES(), std::set<std::string>{"result.txt"});
}

TEST_F(TextLinesFiles, AFailedSaveLeavesNothingBehind)
{
  TTextLines LIST;
  LIST.ADD("report");
  // A directory holding the target's name makes the first save fail, and missing parent
  // directories make the second fail. The directory must survive, with no partial file beside it.
  std::filesystem::create_directory("result.txt");
  EXPECT_THROW(LIST.SAVE_TO_FILE("result.txt"), EFrontError);
  EXPECT_THROW(LIST.SAVE_TO_FILE("no/such/dir/result.txt"), EFrontError);
  EXPECT_TRUE(std::filesystem::is_directory("result.txt"));
  EXPECT_EQ(ENTRIES(), std::set<std::string>{"result.txt"});
}

// A disk that fills up mid-write, shown with a file size limit.
TEST_F(TextLinesFiles, ASaveCutShortKeepsTheOldFile)
{
  WRITE_FILE("result.txt", "old report\n");
  TTextLines LIST;
  // With its line endings the list takes 101000 bytes, well past the 4096 allowed below, so the
  // write is cut off partway.
  for (int I = 0; I < 1000; ++I)
    LIST.ADD(std::string(100, 'n'));

  rlimit FORMER{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &FORMER), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the save can report.
  const auto FORMER_HANDLER = std::signal(SIGXFSZ, SIG_IGN);
  rlimit SMALL = FORMER;
  // Lowering just the soft limit lets the process raise it again without privileges.
  SMALL.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &SMALL), 0);
  EXPECT_THROW(LIST.SAVE_TO_FILE("result.txt"), EFrontError);
  ::setrlimit(RLIMIT_FSIZE, &FORMER);
  // The limit and the handler belong to the whole process, so both are restored before the checks
  // and before later tests write files.
  std::signal(SIGXFSZ, FORMER_HANDLER);

  EXPECT_EQ(READ_FILE("result.txt"), "old report\n");
  EXPECT_EQ(ENTRIES(), std::set<std::string>{"result.txt"});
}

} // namespace
