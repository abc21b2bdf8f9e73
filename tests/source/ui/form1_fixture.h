#pragma once
// A shown main window whose benchmark is a small script in a scratch application directory, in
// a scratch working directory holding files of the user's, with a scratch temporary directory.

#include "form_about.h"
#include "ftform1.h"
#include "ui_support.h"

#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "Message.h"
#include "TextView.h"

#include <QPointer>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <vector>

// Records its arguments, can wait for a go, then writes what the test put beside it.
inline constexpr const char *TEST_BENCHMARK = R"SH(#!/bin/sh
here=$(dirname "$0")
printf '%s\0' "$@" > "$here/args"
if [ -e "$here/hold" ]; then
  : > "$here/started"
  while [ ! -e "$here/go" ]; do sleep 0.01; done
fi
cat "$here/stdout"
cat "$here/stderr" >&2
exit "$(cat "$here/status")"
)SH";

// The real benchmark in place of the test's one.
inline void INSTALL_REAL_KORVANIS(const std::filesystem::path &APP_DIR)
{
  std::filesystem::remove(APP_DIR / "korvanis");
  std::filesystem::create_symlink(KORVANIS_EXECUTABLE, APP_DIR / "korvanis");
}

// WHAT's result, got while no file of this process or of the programs it starts can grow past
// LIMIT bytes: a write beyond fails (File too large), as on a full disk.
inline bool WITH_FILE_SIZE_LIMIT(rlim_t LIMIT, const std::function<bool()> &WHAT)
{
  rlimit FORMER{};
  if (getrlimit(RLIMIT_FSIZE, &FORMER) != 0)
    return false;
  const auto FORMER_SIGNAL = std::signal(SIGXFSZ, SIG_IGN);
  rlimit SMALL = FORMER;
  SMALL.rlim_cur = LIMIT;
  const bool RESULT = setrlimit(RLIMIT_FSIZE, &SMALL) == 0 && WHAT();
  setrlimit(RLIMIT_FSIZE, &FORMER);
  std::signal(SIGXFSZ, FORMER_SIGNAL);
  return RESULT;
}

// Asks WINDOW to quit and lets Qt run until its widgets are gone.
inline void QUIT_AND_WAIT(BWindow *WINDOW, BView *SOME_VIEW)
{
  const QPointer<QWidget> ON_SCREEN = WIDGET_OF(SOME_VIEW)->window();
  WINDOW->PostMessage(B_QUIT_REQUESTED);
  EXPECT_TRUE(WAIT_UNTIL([&] { return ON_SCREEN.isNull(); })) << "the window did not go";
}

class TShownForm1 : public ::testing::Test {
protected:
  void SetUp() override
  {
    APP_DIR = APP.PATH / "app dir's"; // the shell must take it as one word
    std::filesystem::create_directory(APP_DIR);
    WRITE_PROGRAM(APP_DIR / "korvanis", TEST_BENCHMARK);
    SET_OUTPUT("", "", 0);
    APP_DIRECTORY = APP_DIR.string() + "/";

    const char *TMPDIR = std::getenv("TMPDIR");
    FORMER_TMPDIR = TMPDIR != nullptr ? std::optional<std::string>(TMPDIR) : std::nullopt;
    setenv("TMPDIR", TEMP.PATH.c_str(), 1);
    FORMER_DIR = std::filesystem::current_path();
    std::filesystem::current_path(WORK.PATH);
    WRITE_FILE(WORK.PATH / "text.txt", "the user's own notes\n");
    WRITE_FILE(WORK.PATH / "text1.txt", "more of them\n");

    FORM = new TForm1("KorVanis Front-end", B_TITLED_WINDOW, B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
    FORM->Show();
  }

  void TearDown() override
  {
    if (ABOUT != nullptr) {
      QUIT_AND_WAIT(ABOUT, ABOUT->AVIEW);
      ABOUT = nullptr;
    }
    if (FORM != nullptr)
      QUIT_AND_WAIT(FORM, FORM->AVIEW);
    std::filesystem::current_path(FORMER_DIR);
    if (FORMER_TMPDIR)
      setenv("TMPDIR", FORMER_TMPDIR->c_str(), 1);
    else
      unsetenv("TMPDIR");
    APP_DIRECTORY.clear();
  }

  void SET_OUTPUT(const std::string &STDOUT, const std::string &STDERR, int STATUS)
  {
    WRITE_FILE(APP_DIR / "stdout", STDOUT);
    WRITE_FILE(APP_DIR / "stderr", STDERR);
    WRITE_FILE(APP_DIR / "status", std::to_string(STATUS) + "\n");
  }

  // The arguments of the last run.
  std::vector<std::string> ARGUMENTS() const
  {
    const std::string ALL = READ_FILE(APP_DIR / "args");
    std::vector<std::string> WORDS;
    std::size_t START = 0;
    for (std::size_t END; (END = ALL.find('\0', START)) != std::string::npos; START = END + 1)
      WORDS.push_back(ALL.substr(START, END - START));
    return WORDS;
  }

  std::string MEMO_TEXT() const { return FORM->MEMO1->Text(); }

  // Presses Launch and waits until the run is over: the results area, cleared of the last run's text
  // first, shows neither that nor the progress text. Returns what it shows then.
  std::string LAUNCH_AND_WAIT()
  {
    const std::string BEFORE = "(the results area before this run)";
    FORM->MEMO1->SetText(BEFORE.c_str());
    CLICK(FORM->BUTTON2);
    WAIT_UNTIL([&] {
      const std::string SHOWN = MEMO_TEXT();
      return SHOWN != BEFORE && SHOWN.find("wait please") == std::string::npos;
    });
    return MEMO_TEXT();
  }

  // Presses Launch, waits until the run is over and checks that the results area shows EXPECTED.
  // Nothing of the last run counts: its text is gone from the screen, its arguments from the disk.
  ::testing::AssertionResult LAUNCH_AND_EXPECT(const std::string &EXPECTED)
  {
    std::filesystem::remove(APP_DIR / "args");
    const std::string SHOWN = LAUNCH_AND_WAIT();
    if (SHOWN == EXPECTED)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the results area shows \"" << SHOWN << "\" instead of \"" << EXPECTED << "\"";
  }

  TScratch APP{"ui-app"};
  TScratch WORK{"ui-work"};
  TScratch TEMP{"ui-tmp"};
  std::filesystem::path APP_DIR;
  std::filesystem::path FORMER_DIR;
  std::optional<std::string> FORMER_TMPDIR;
  TForm1 *FORM = nullptr;
};
