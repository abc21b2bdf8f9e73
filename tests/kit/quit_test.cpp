#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "KitTest.h"
#include "LooperData.h"
#include "Message.h"

using kittest::AppTest;
using kittest::Gate;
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

// What the application's quit request saw of a window that had quit from its own handler.
struct Race {
  Gate handlerGate;
  std::atomic<bool> handled{false};
  std::atomic<bool> disposing{false};
  std::atomic<bool> disposedDuringQuit{false};
  std::unique_lock<std::mutex> stall;  // the window's queue, held by the test's thread
};

// Quits from its own handler; its thread is then held, with the window unlocked, just before it takes
// the lock to dispose of the window, until the application has asked the window to quit.
class RacingWindow : public BWindow {
 public:
  explicit RacingWindow(Race* race)
      : BWindow(BRect(50, 50, 149, 149), "racing", B_TITLED_WINDOW, 0), fRace(race) {}
  ~RacingWindow() override { fRace->disposing = true; }

  std::mutex& QueueMutex() { return fLooperData->queueMutex; }

  void MessageReceived(BMessage* message) override {
    if (message->what != kQuitYourself) return BWindow::MessageReceived(message);
    Quit();
    fRace->handled = true;
    fRace->handlerGate.Pass();
  }
  // On the Qt thread, inside the application's quit request: lets the window's thread go on.
  bool QuitRequested() override {
    fAskedByApplication = true;
    fRace->stall.unlock();
    return true;
  }
  // Told to quit by the application: gives the window's thread time to dispose of the window, which
  // it must not be able to do before this returns.
  void Quit() override {
    if (fAskedByApplication) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (!fRace->disposing && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      if (fRace->disposing) {
        fRace->disposedDuringQuit = true;
        return;  // going already
      }
    }
    BWindow::Quit();
  }

 private:
  Race* fRace;
  bool fAskedByApplication = false;
};

// Quits by itself when told to; says when it is gone, memory and all.
class GoingWindow : public QuittingWindow {
 public:
  std::shared_ptr<kit::Completion> Gone() const { return fLooperData->ended; }
};

// Asked by the application, it has `other` quit by itself and waits, handling Qt's events, until
// that window is gone: the application's request then comes to a window that is no more.
class OutlivingWindow : public BWindow {
 public:
  OutlivingWindow() : BWindow(BRect(50, 50, 149, 149), "outliving", B_TITLED_WINDOW, 0) {}
  bool QuitRequested() override {
    const std::shared_ptr<kit::Completion> gone = other->Gone();
    other->PostMessage(kQuitYourself);
    EXPECT_TRUE(WaitFor([&] { return gone->IsDone(); }));
    return true;
  }

  GoingWindow* other = nullptr;
};

}  // namespace

TEST_F(QuitTest, QuitFromTheWindowsOwnThreadDisposesOfItOnce) {
  BApplication app("application/x-vnd.kit-quit-test");
  gDisposed = 0;
  auto* window = new QuittingWindow;
  EXPECT_EQ(app.CountWindows(), 1);
  // Both queued before the window's thread starts, which may dispose of the window at any time.
  window->PostMessage(kQuitYourself);
  window->PostMessage(kQuitYourself);  // never handled: the window is gone by then
  window->Show();
  ASSERT_TRUE(WaitFor([] { return gDisposed == 1; }));
  EXPECT_EQ(app.CountWindows(), 0);
  EXPECT_EQ(gDisposed, 1);
}

TEST_F(QuitTest, AWindowQuittingByItselfIsNotDisposedOfWhileTheApplicationQuitsIt) {
  BApplication app("application/x-vnd.kit-quit-test");
  Race race;
  auto* window = new RacingWindow(&race);
  window->Show();
  window->PostMessage(kQuitYourself);
  ASSERT_TRUE(WaitFor([&] { return race.handled.load(); }));
  race.stall = std::unique_lock(window->QueueMutex());
  race.handlerGate.Open();
  // Refused while the handler still holds the window; asked once the handler has let go of it.
  while (!app.QuitRequested()) std::this_thread::yield();
  ASSERT_TRUE(WaitFor([&] { return app.CountWindows() == 0 && race.disposing; }));
  EXPECT_FALSE(race.disposedDuringQuit);
}

TEST_F(QuitTest, AWindowThatWentWhileTheApplicationAskedIsNotReached) {
  BApplication app("application/x-vnd.kit-quit-test");
  auto* first = new OutlivingWindow;
  auto* second = new GoingWindow;
  first->other = second;
  first->Show();
  second->Show();
  EXPECT_TRUE(app.QuitRequested());
  ASSERT_TRUE(WaitFor([&] { return app.CountWindows() == 0; }));
  EXPECT_EQ(gAsked, 0);
}

TEST_F(QuitTest, TheWindowsOwnThreadMayStillLockItOnItsWayOut) {
  struct Locks {
    std::atomic<int> afterQuit{-1};
    std::atomic<int> whileDisposed{-1};
  };
  class SelfLockingWindow : public BWindow {
   public:
    explicit SelfLockingWindow(Locks* locks)
        : BWindow(BRect(50, 50, 149, 149), "self-locking", B_TITLED_WINDOW, 0), fLocks(locks) {}
    ~SelfLockingWindow() override { fLocks->whileDisposed = TryOwnLock(); }
    void MessageReceived(BMessage* message) override {
      if (message->what != kQuitYourself) return BWindow::MessageReceived(message);
      Quit();
      fLocks->afterQuit = TryOwnLock();
    }

   private:
    int TryOwnLock() {
      if (!Lock()) return 0;
      Unlock();
      return 1;
    }
    Locks* fLocks;
  };
  BApplication app("application/x-vnd.kit-quit-test");
  Locks locks;
  auto* window = new SelfLockingWindow(&locks);
  window->PostMessage(kQuitYourself);
  window->Show();
  ASSERT_TRUE(WaitFor([&] { return locks.whileDisposed != -1; }));
  EXPECT_EQ(locks.afterQuit, 1);
  EXPECT_EQ(locks.whileDisposed, 1);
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
