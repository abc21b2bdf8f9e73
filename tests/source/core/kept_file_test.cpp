// An earlier file kept beside the one that will replace it: named by its modification time in
// local time, the next number while a name is taken, never over another file, and left where it
// is when it cannot be moved.
#include "kept_file.h"

#include "../child_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// 2026-12-24 08:15:00 UTC: 10:15:00 in the zone the children run in, two hours ahead of UTC.
constexpr std::time_t WRITTEN = 1798100100;
constexpr const char *ZONE = "KVT-2";
const std::string STAMP = "result-20261224-101500";
// What the user wrote, in bytes of every kind.
const std::string OLD_TEXT = "Processor\t\t\t: Ryzen 7 \xC3\xA9t\xC3\xA9\r\nSpeed (Ghz)\t\t: 3.8\nno end of line";

class KeptFile : public TScratchDir {};

TEST_F(KeptFile, TheOldFileGoesUnderItsTimeAndTheFirstFreeNumber)
{
  struct TCase {
    const char *WHAT;
    bool OLD;                       // whether result.txt is there
    std::vector<std::string> TAKEN; // names already there, each holding its own name
    bool AS_USER;                   // the directory read-only, for a user who is not root
    int RENAMEAT2_ERROR;            // 0, or how the rename that never replaces is refused
    std::string ANSWER;             // the name kept under, "none", or "threw: " and the message
  };
  const TCase CASES[] = {
      {"no old file", false, {}, false, 0, "none"},
      {"the old file under its time", true, {}, false, 0, STAMP + ".txt"},
      {"that name taken", true, {STAMP + ".txt"}, false, 0, STAMP + "-2.txt"},
      {"that one taken too", true, {STAMP + ".txt", STAMP + "-2.txt"}, false, 0, STAMP + "-3.txt"},
      {"a file system without the rename", true, {STAMP + ".txt"}, false, EINVAL, STAMP + "-2.txt"},
      {"an unwritable directory",
       true,
       {},
       true,
       0,
       "threw: Cannot keep run.1/result.txt as run.1/" + STAMP + ".txt: Permission denied"},
      {"the rename not allowed",
       true,
       {},
       false,
       EPERM,
       "threw: Cannot keep run.1/result.txt as run.1/" + STAMP + ".txt: Operation not permitted"},
  };
  // A dot in the directory's name is no extension.
  const std::filesystem::path RUN = "run.1";
  std::filesystem::permissions(DIR, std::filesystem::perms::all);
  for (const TCase &CASE : CASES) {
    SCOPED_TRACE(CASE.WHAT);
    std::filesystem::create_directory(RUN);
    if (CASE.OLD) {
      WRITE_FILE(RUN / "result.txt", OLD_TEXT);
      const timespec TIMES[2] = {{WRITTEN, 0}, {WRITTEN, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (RUN / "result.txt").c_str(), TIMES, 0), 0);
    }
    for (const std::string &NAME : CASE.TAKEN)
      WRITE_FILE(RUN / NAME, NAME);
    if (CASE.AS_USER)
      std::filesystem::permissions(RUN, std::filesystem::perms::all & ~std::filesystem::perms::owner_write &
                                            ~std::filesystem::perms::group_write & ~std::filesystem::perms::others_write);

    const std::string ANSWER = IN_CHILD([&]() -> std::string {
      ::setenv("TZ", ZONE, 1);
      ::tzset();
      if (CASE.AS_USER && !GIVE_UP_ROOT())
        return "could not give up root";
      if (CASE.RENAMEAT2_ERROR != 0 && !REFUSE_RENAMEAT2(CASE.RENAMEAT2_ERROR))
        return "could not refuse renameat2";
      const std::optional<std::string> KEPT = KEEP_OLD_FILE((RUN / "result.txt").string());
      return KEPT ? *KEPT : "none";
    });
    std::filesystem::permissions(RUN, std::filesystem::perms::all);

    const bool KEPT = CASE.ANSWER != "none" && CASE.ANSWER.rfind("threw: ", 0) != 0;
    EXPECT_EQ(ANSWER, KEPT ? (RUN / CASE.ANSWER).string() : CASE.ANSWER);
    std::set<std::string> EXPECTED(CASE.TAKEN.begin(), CASE.TAKEN.end());
    if (CASE.OLD)
      EXPECTED.insert(KEPT ? CASE.ANSWER : "result.txt");
    std::set<std::string> FOUND;
    for (const auto &ENTRY : std::filesystem::directory_iterator(RUN))
      FOUND.insert(ENTRY.path().filename().string());
    EXPECT_EQ(FOUND, EXPECTED);
    if (CASE.OLD) {
      EXPECT_EQ(READ_FILE(RUN / (KEPT ? CASE.ANSWER : "result.txt")), OLD_TEXT);
    }
    for (const std::string &NAME : CASE.TAKEN)
      EXPECT_EQ(READ_FILE(RUN / NAME), NAME) << "a file was replaced";
    std::filesystem::remove_all(RUN);
  }
}

} // namespace
