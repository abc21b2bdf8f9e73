// What start-up relies on: the application's directory, and the application's answer to a quit request.
#include "ftform1.h"
#include "mon_application.h"
#include "ui_support.h"

#include "Entry.h"
#include "Window.h"

namespace {

class TAppDirectory : public ::testing::Test {
protected:
  // A marker that is no real directory, so a test can tell a value left alone from one that was
  // set.
  void SetUp() override { APP_DIRECTORY = "unchanged"; }
  void TearDown() override { APP_DIRECTORY.clear(); }

  static std::string DIRECTORY_OF(const std::string &PATH, const std::string &NAME)
  {
    entry_ref REF;
    EXPECT_EQ(get_ref_for_path(PATH.c_str(), &REF), B_OK) << PATH;
    SET_APP_DIRECTORY(REF, NAME);
    return APP_DIRECTORY;
  }

  TScratch WORK{"ui-appdir"};
};

TEST_F(TAppDirectory, IsTheExecutablesDirectoryWithItsSlash)
{
  std::filesystem::create_directories(WORK.PATH / "bench");
  WRITE_FILE(WORK.PATH / "bench" / "frontend", "");
  // The expected directory ends in a slash, so a file name can be appended directly.
  EXPECT_EQ(DIRECTORY_OF((WORK.PATH / "bench" / "frontend").string(), "frontend"), (WORK.PATH / "bench").string() + "/");
}

TEST_F(TAppDirectory, AtTheRootItIsTheSlashAlone) { EXPECT_EQ(DIRECTORY_OF("/frontend", "frontend"), "/"); }

TEST_F(TAppDirectory, HasNoLengthLimit)
{
  std::filesystem::path DEEP = WORK.PATH;
  // Twelve levels of 34 characters and a slash add 420 characters, enough for the check below
  // whatever the base path. The executable itself is not created, just its directory.
  for (int I = 0; I < 12; ++I)
    DEEP /= "a directory with quite a long name";
  std::filesystem::create_directories(DEEP);
  ASSERT_GT(DEEP.string().size(), 400u);
  EXPECT_EQ(DIRECTORY_OF((DEEP / "korvanis-gui").string(), "korvanis-gui"), DEEP.string() + "/");
}

TEST_F(TAppDirectory, StaysAsItWasWhenTheEntryNamesNoPath)
{
  // Neither reference leads to a path, and the call must then keep the former value instead of
  // clearing it.
  SET_APP_DIRECTORY(entry_ref(-1, -1, "frontend"), "frontend");
  EXPECT_EQ(APP_DIRECTORY, "unchanged");
  SET_APP_DIRECTORY(entry_ref(), "");
  EXPECT_EQ(APP_DIRECTORY, "unchanged");
}

TEST_F(TAppDirectory, FromTheRunningApplicationItIsWhereItsExecutableIs)
{
  app_info INFO;
  ASSERT_EQ(be_app->GetAppInfo(&INFO), B_OK);
  SET_APP_DIRECTORY(INFO.ref, INFO.ref.name);
  // The system's own link to the running program gives an answer independent of the application's
  // information.
  const std::filesystem::path EXECUTABLE = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(APP_DIRECTORY, EXECUTABLE.parent_path().string() + "/");
}

// A window that would refuse to quit, and notes that it was asked.
class TStubbornWindow : public BWindow {
public:
  TStubbornWindow() : BWindow(BRect(10, 10, 50, 50), "stubborn", B_TITLED_WINDOW, 0) {}
  bool QuitRequested() override
  {
    ASKED = true;
    return false;
  }
  bool ASKED = false;
};

TEST(TMonApplicationTest, GrantsAQuitRequestWithoutAskingTheWindows)
{
  // The window would answer false, so a true result with ASKED still false shows that the
  // application did not consult it.
  auto *WINDOW = new TStubbornWindow;
  EXPECT_TRUE(be_app->QuitRequested());
  EXPECT_FALSE(WINDOW->ASKED);
  // Quit must be called on a locked window and deletes it, which is why the window comes from new
  // and is not deleted here.
  WINDOW->Lock();
  WINDOW->Quit();
}

} // namespace
