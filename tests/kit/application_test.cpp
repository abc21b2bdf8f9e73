/*
 * Puts real application objects through signals, quit requests, shutdown, information queries and
 * cursor changes. Small subclasses count the hooks they receive or hold a window's thread inside
 * its handler. Window handlers run on threads of their own, so what they share with a test is
 * atomic and the tests wait for it with WaitFor. Each application is destroyed before the next is
 * made, since be_app is one global pointer.
 */
#include <signal.h>
#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <string>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "KitTest.h"
#include "Message.h"
#include "Path.h"

using kittest::Gate;
using kittest::WaitFor;

namespace {

enum : uint32 { kBlock = 1001 };

class GrantingApp : public BApplication {
 public:
  GrantingApp() : BApplication("application/x-vnd.kit-app-test") {}
  // Answers without calling the base class, whose version would ask the windows.
  bool QuitRequested() override {
    ++quitRequests;
    return true;
  }
  void ReadyToRun() override { ++readyToRun; }
  // Plain integers are enough here, as the tests read them only after Run has returned.
  int quitRequests = 0;
  int readyToRun = 0;
};

class BlockingWindow : public BWindow {
 public:
  explicit BlockingWindow(Gate* gate)
      : BWindow(BRect(0, 0, 99, 99), "blocking", B_TITLED_WINDOW, 0), fGate(gate) {}
  void MessageReceived(BMessage* message) override {
    if (message->what == kBlock) {
      // Set before waiting at the gate, so a test that sees it knows the thread is inside the
      // handler.
      blocked = true;
      fGate->Pass();
    }
    BWindow::MessageReceived(message);
  }
  std::atomic<bool> blocked{false};

 private:
  // Not owned: it must outlive the window's thread, which may still be waiting on it when the
  // application has gone.
  Gate* fGate;
};

// Refuses to close until a test sets agrees, and counts how often it was asked.
class AskedWindow : public BWindow {
 public:
  AskedWindow() : BWindow(BRect(0, 0, 99, 99), "asked", B_TITLED_WINDOW, 0) {}
  bool QuitRequested() override {
    ++asked;
    return agrees;
  }
  std::atomic<int> asked{0};
  std::atomic<bool> agrees{false};
};

}  // namespace

TEST(ApplicationTest, SigtermSigintAndSighupEndRun) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    GrantingApp app;
    // A zero timer fires only once events are being handled, so the signal arrives while Run is
    // under way.
    QTimer::singleShot(0, [signal] { kill(getpid(), signal); });
    app.Run();
    EXPECT_EQ(app.quitRequests, 1) << signal;
    EXPECT_EQ(app.readyToRun, 1) << signal;
  }
}

TEST(ApplicationTest, AHangUpIgnoredFromTheStartStaysIgnored) {
  struct sigaction ignore {
  }, former{}, during{};
  ignore.sa_handler = SIG_IGN;
  // Must come before the application is made, because the test is about what its constructor does
  // with a signal already ignored.
  sigaction(SIGHUP, &ignore, &former);
  {
    GrantingApp app;
    // A null new action only reads the current one, here while the application still exists.
    sigaction(SIGHUP, nullptr, &during);
  }
  // Puts back the earlier action, so that later tests in the same process do not inherit the
  // ignored signal.
  sigaction(SIGHUP, &former, nullptr);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
}

TEST(ApplicationTest, ShutdownDoesNotWaitForAWindowBusyInItsHandler) {
  auto* gate = new Gate;  // outlives the test: the busy thread still passes it afterwards
  auto app = std::make_unique<GrantingApp>();
  auto* idle = new AskedWindow;
  auto* busy = new BlockingWindow(gate);
  idle->Show();
  busy->Show();
  busy->PostMessage(kBlock);
  // Without this wait the signal could arrive before the handler blocks, and the test would show
  // nothing.
  ASSERT_TRUE(WaitFor([&] { return busy->blocked.load(); }));
  QTimer::singleShot(0, [] { kill(getpid(), SIGTERM); });
  app->Run();
  EXPECT_EQ(idle->asked, 0);  // the application granted the request without asking the windows
  // The busy thread is still held at the gate here, so a destructor that waited for it would hang.
  // The gate is opened only afterwards for that reason.
  app.reset();
  EXPECT_EQ(be_app, nullptr);
  gate->Open();
}

TEST(ApplicationTest, TheDefaultQuitRequestedAsksEveryWindow) {
  BApplication app("application/x-vnd.kit-app-test");
  auto* window = new AskedWindow;
  window->Show();
  app.PostMessage(B_QUIT_REQUESTED);
  // The window refuses this first request, so the application must live on with its one window.
  ASSERT_TRUE(WaitFor([&] { return window->asked == 1; }));
  EXPECT_EQ(app.CountWindows(), 1);
  window->agrees = true;
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
  EXPECT_EQ(window->asked, 2);
  // The window may leave the list a little after Run returns, so the count is waited for, not read
  // once.
  EXPECT_TRUE(WaitFor([&] { return app.CountWindows() == 0; }));
}

TEST(ApplicationTest, AppInfoNamesTheRunningExecutable) {
  BApplication app("application/x-vnd.kit-app-test");
  app_info info;
  ASSERT_EQ(app.GetAppInfo(&info), B_OK);
  EXPECT_STREQ(info.signature, "application/x-vnd.kit-app-test");
  EXPECT_EQ(info.team, getpid());
  const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(std::string(info.ref.name), executable.filename().string());

  BPath path;
  ASSERT_EQ(path.SetTo(&info.ref), B_OK);
  EXPECT_EQ(std::string(path.Path()), executable.string());
  // What start-up keeps as the application's directory: the path without the name.
  std::string directory(path.Path());
  // Cuts off the name but keeps the slash: "/usr/bin/tool" less the 4 characters of "tool" is
  // "/usr/bin/".
  directory.resize(directory.size() - std::strlen(info.ref.name));
  EXPECT_EQ(directory, executable.parent_path().string() + "/");
  EXPECT_EQ(app.GetAppInfo(nullptr), B_BAD_VALUE);
}

TEST(ApplicationTest, CursorAndPanelColour) {
  BApplication app("application/x-vnd.kit-app-test");
  EXPECT_FALSE(app.IsCursorHidden());
  app.HideCursor();
  EXPECT_TRUE(app.IsCursorHidden());
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  app.ShowCursor();
  EXPECT_FALSE(app.IsCursorHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // One show more than there were hides must change nothing.
  app.ShowCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
}
