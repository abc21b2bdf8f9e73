// The error log as an operator reads it: what a message holds shown escaped where it could forge a
// line or hide text, a long message capped, the same failure written once and then counted.
#include "eventually.h"
#include "server_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using collector::server_log;

// A folder of its own for one test's logs, removed at the end.
struct log_folder {
  log_folder()
  {
    static int made = 0;
    path = std::filesystem::path(::testing::TempDir()) /
           ("server_log_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
    std::filesystem::create_directories(path);
  }
  ~log_folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Each message's part of the lines in an error log.
std::vector<std::string> messages_in(const std::filesystem::path &log)
{
  std::ifstream file(log, std::ios::binary);
  std::vector<std::string> shown;
  const std::string mark = " korvanis-collector: ";
  for (std::string line; std::getline(file, line);) {
    const std::size_t at = line.find(mark);
    EXPECT_NE(at, std::string::npos) << line;
    shown.push_back(line.substr(at + mark.size()));
  }
  return shown;
}

// What the error log shows of these messages, once it is closed.
std::vector<std::string> logged(const std::vector<std::string> &messages)
{
  log_folder dir;
  {
    server_log log((dir.path / "access.log").string(), (dir.path / "error.log").string());
    for (const std::string &message : messages)
      log.error(message);
  }
  return messages_in(dir.path / "error.log");
}

TEST(collector_server_log, AnErrorShowsWhatCouldForgeALineOrHideTextEscaped)
{
  struct escape_case {
    std::string message, shown;
  };
  const std::vector<escape_case> cases = {
      {"printable UTF-8 stays: caf\xc3\xa9 \xf0\x9f\x98\x80", "printable UTF-8 stays: caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"C0: bell\x07 tab\t line\nforged 2027-01-01T00:00:00.000Z",
       "C0: bell%07 tab%09 line%0Aforged 2027-01-01T00:00:00.000Z"},
      {"return\r and escape\x1b[2J", "return%0D and escape%1B[2J"},
      {"DEL\x7f", "DEL%7F"},
      {"C1: \xc2\x85 and \xc2\x9b", "C1: %C2%85 and %C2%9B"},
      {"right to left: \xe2\x80\xae"
       "txt.exe",
       "right to left: %E2%80%AEtxt.exe"},
      {"marks: \xe2\x80\x8f \xd8\x9c \xe2\x81\xa7 \xe2\x80\xa8", "marks: %E2%80%8F %D8%9C %E2%81%A7 %E2%80%A8"},
      {"not UTF-8: \xff \xc3( \xc0\xaf \xed\xa0\x80 \xe2\x80", "not UTF-8: %FF %C3( %C0%AF %ED%A0%80 %E2%80"},
  };
  std::vector<std::string> messages;
  for (const escape_case &c : cases)
    messages.push_back(c.message);
  const std::vector<std::string> shown = logged(messages);
  ASSERT_EQ(shown.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(shown[i], cases[i].shown);
}

TEST(collector_server_log, ALongMessageKeepsItsStartAndEnd)
{
  const std::string value(100'000, '\x01');
  const std::vector<std::string> shown =
      logged({"cannot store \"" + value + "\": the reason", std::string(600, 'a') + "\xc3\xa9"});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("cannot store \"%01%01", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(" bytes left out] "), std::string::npos);
  const std::string reason = "%01\": the reason";
  EXPECT_EQ(shown[0].substr(shown[0].size() - reason.size()), reason);
  EXPECT_LE(shown[0].size(), 3 * server_log::most_message_bytes + 40);
  // Cut between characters, never inside one.
  EXPECT_EQ(shown[1].substr(shown[1].size() - 3), "a\xc3\xa9");
}

TEST(collector_server_log, TheSameFailureIsWrittenOnceThenCounted)
{
  EXPECT_EQ(
      logged({"the database is locked", "the database is locked", "another", "the database is locked"}),
      (std::vector<std::string>{"the database is locked", "another", "the database is locked (2 more times in 10 s)"}));
}

// As on SIGHUP after a rotation: the next lines go to a new file of the same name.
TEST(collector_server_log, ReopenedItWritesToANewFileOfItsName)
{
  log_folder dir;
  const std::filesystem::path errors = dir.path / "error.log", rotated = dir.path / "error.log.1";
  {
    server_log log((dir.path / "access.log").string(), errors.string());
    log.error("before");
    ASSERT_TRUE(collector_test::eventually([&] { return messages_in(errors).size() == 1; }));
    std::filesystem::rename(errors, rotated);
    log.reopen();
    log.error("after");
  }
  EXPECT_EQ(messages_in(rotated), std::vector<std::string>{"before"});
  EXPECT_EQ(messages_in(errors), std::vector<std::string>{"after"});
}

} // namespace
