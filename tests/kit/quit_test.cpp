#include <QTimer>
#include <atomic>
#include <thread>

#include "KitTest.h"
#include "Message.h"

using kittest::AppTest;
using kittest::WaitFor;

namespace {

enum : uint32 { kQuitYourself = 1001, kDone = 1002 };

std::atomic<int> gDisposed{0};
std::atomic<int> gAsked{0};

class QuittingWindow : public BWindow {
 public:
  explicit QuittingWindow(uint32 flags = 0, bool agrees = true)
      : BWindow(BRect(50, 50, 149, 149), "quitting", B_TITLED_WINDOW, flags), fAgrees(agrees) {}
  ~QuittingWindow() override { ++gDisposed; }

  void MessageReceived(BMessage* message) override {
    BWindow::MessageReceived(message);
    if (message->what == kQuitYourself) {
      Quit();
      // Quit from the own thread returns; the window goes once this handler has returned.
      EXPECT_EQ(gDisposed, 0);
    }
  }
  bool QuitRequested() override {
    ++asked;
    ++gAsked;
    return fAgrees;
  }

  std::atomic<int> asked{0};

 private:
  bool fAgrees;
};

class CountingApp : public BApplication {
 public:
  CountingApp() : BApplication("application/x-vnd.kit-quit-test") {}
  bool QuitRequested() override {
    ++quitRequests;
    return true;
  }
  void MessageReceived(BMessage* message) override {
    if (message->what == kDone) Quit();
    BApplication::MessageReceived(message);
  }
  int quitRequests = 0;
};

class QuitTest : public testing::Test {
 protected:
  void SetUp() override {
    gDisposed = 0;
    gAsked = 0;
  }
};

using QuitWithAppTest = AppTest;

}  // namespace

TEST_F(QuitTest, QuitFromTheWindowsOwnThreadDisposesOfItOnce) {
  BApplication app("application/x-vnd.kit-quit-test");
  gDisposed = 0;
  auto* window = new QuittingWindow;
  window->Show();
  EXPECT_EQ(app.CountWindows(), 1);
  window->PostMessage(kQuitYourself);
  window->PostMessage(kQuitYourself);  // never handled: the window is gone by then
  ASSERT_TRUE(WaitFor([] { return gDisposed == 1; }));
  EXPECT_EQ(app.CountWindows(), 0);
  EXPECT_EQ(gDisposed, 1);
}

TEST_F(QuitTest, QuitFromTheQtThreadReturnsAtOnceAndTheWindowGoes) {
  BApplication app("application/x-vnd.kit-quit-test");
  auto* window = new QuittingWindow;
  window->Show();
  window->Lock();
  window->Quit();
  ASSERT_TRUE(WaitFor([] { return gDisposed == 1; }));
  EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(QuitTest, QuitFromAnotherThreadReturnsOnceTheWindowHasGone) {
  BApplication app("application/x-vnd.kit-quit-test");
  auto* window = new QuittingWindow;
  window->Show();
  std::atomic<bool> returned{false};
  std::thread other([window, &returned] {
    window->Lock();
    window->Quit();
    returned = true;
    EXPECT_EQ(gDisposed, 1);
  });
  // The window's thread needs the Qt thread to take its widgets down.
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  other.join();
  EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(QuitTest, AWindowNeverShownGoesAtOnce) {
  BApplication app("application/x-vnd.kit-quit-test");
  auto* window = new QuittingWindow;
  window->Quit();
  EXPECT_EQ(gDisposed, 1);
  EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(QuitTest, TheCloseBoxAsksTheWindow) {
  BApplication app("application/x-vnd.kit-quit-test");
  auto* refusing = new QuittingWindow(0, false);
  auto* agreeing = new QuittingWindow(0, true);
  refusing->Show();
  agreeing->Show();
  kittest::WidgetOf(refusing)->close();
  kittest::WidgetOf(agreeing)->close();
  ASSERT_TRUE(WaitFor([&] { return refusing->asked == 1 && gDisposed == 1; }));
  EXPECT_FALSE(refusing->IsHidden());
  EXPECT_EQ(app.CountWindows(), 1);
  EXPECT_EQ(app.WindowAt(0), refusing);
}

TEST_F(QuitTest, QuittingAWindowWithQuitOnWindowCloseEndsRun) {
  CountingApp app;
  auto* window = new QuittingWindow(B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE);
  window->Show();
  QTimer::singleShot(0, [window] { kittest::WidgetOf(window)->close(); });
  app.Run();
  EXPECT_EQ(gAsked, 1);
  EXPECT_EQ(gDisposed, 1);
  EXPECT_EQ(app.quitRequests, 1);
}

TEST_F(QuitTest, QuitButtonPathEndsRunToo) {
  CountingApp app;
  auto* window = new QuittingWindow(B_QUIT_ON_WINDOW_CLOSE);
  window->Show();
  window->PostMessage(kQuitYourself);
  app.Run();
  EXPECT_EQ(gDisposed, 1);
  EXPECT_EQ(app.quitRequests, 1);
}

TEST_F(QuitTest, AWindowWithoutTheFlagLeavesTheApplicationRunning) {
  CountingApp app;
  auto* window = new QuittingWindow;
  window->Show();
  window->PostMessage(kQuitYourself);
  ASSERT_TRUE(WaitFor([] { return gDisposed == 1; }));
  app.PostMessage(kDone);
  app.Run();
  EXPECT_EQ(app.quitRequests, 0);
}
