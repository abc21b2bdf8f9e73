/*
 * Checks how messages, painting, locking and quitting behave when each window or looper has its
 * own thread and the test body runs on the Qt thread. RecordingWindow does what a message's code
 * tells it, such as block at a Gate, throw or quit, and then records what it received, on which
 * thread and whether it was locked. A test posts messages, polls with WaitFor until an atomic or
 * the record count shows that the step was reached, and takes fMutex before it reads the records.
 * A blocked handler goes on only after the test opens its Gate.
 */
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "KitTest.h"
#include "Message.h"

using kittest::AppTest;
using kittest::Gate;
using kittest::WaitFor;

namespace {

// The number of kFail also appears as text in an expected report, "message 1004", so the two must
// change together.
enum : uint32 { kBlock = 1001, kNumbered = 1002, kUpdateNow = 1003, kFail = 1004, kQuitAndBlock = 1005 };
// Four characters packed with the first in the highest byte. The report is expected to print such
// a code as 'Boom' and not as a number.
constexpr uint32 kBoom = uint32('B') << 24 | uint32('o') << 16 | uint32('o') << 8 | uint32('m');

class CountingView : public BView {
 public:
  explicit CountingView(BRect frame) : BView(frame, "counting", B_FOLLOW_ALL, B_WILL_DRAW) {}
  void Draw(BRect) override { ++draws; }
  std::atomic<int> draws{0};
};

class RecordingWindow : public BWindow {
 public:
  // The gate is borrowed and must outlive any handler that waits at it. It may be left null only
  // if neither kBlock nor kQuitAndBlock is posted, since both use it unchecked.
  RecordingWindow(BRect frame, Gate* gate = nullptr)
      : BWindow(frame, "recording", B_TITLED_WINDOW, 0), fGate(gate) {
    view = new CountingView(Bounds());
    AddChild(view);
  }

  void MessageReceived(BMessage* message) override {
    BWindow::MessageReceived(message);
    if (message->what == kBlock) {
      // Set before the wait, so a test that sees it knows the handler is running and keeps the
      // window's thread busy.
      blocked = true;
      fGate->Pass();
    } else if (message->what == kQuitAndBlock) {
      // Called from the window's own handler, Quit comes back, so the handler then blocks in a
      // window that is already quitting.
      Quit();
      blocked = true;
      fGate->Pass();
    } else if (message->what == kBoom) {
      // Throwing leaves the function before the recording below, so a failed message never adds to
      // Count().
      throw std::runtime_error("out of paper");
    } else if (message->what == kFail) {
      throw std::runtime_error("abandons this message only");
    } else if (message->what == kUpdateNow) {
      // The new view colour calls for a repaint. The count is compared right after UpdateIfNeeded,
      // so a paint that came later would not be credited.
      const int before = view->draws;
      view->SetViewColor(1, 2, 3);
      UpdateIfNeeded();
      drewInHandler = view->draws > before;
    }
    // Stays -1 when the message carries no number, which is how control messages such as kBlock
    // appear in the record.
    int32 n = -1;
    message->FindInt32("n", &n);
    // Taken only after any wait at the gate, so Count() does not hang while the handler is
    // blocked. All three lists grow under one lock and so have equal lengths whenever a test
    // looks.
    std::lock_guard lock(fMutex);
    received.push_back(n);
    handlerThreads.push_back(std::this_thread::get_id());
    lockedInHandler.push_back(IsLocked());
  }

  size_t Count() {
    std::lock_guard lock(fMutex);
    return received.size();
  }

  CountingView* view;
  std::atomic<bool> blocked{false};
  std::atomic<bool> drewInHandler{false};
  std::mutex fMutex;
  std::vector<int32> received;
  std::vector<std::thread::id> handlerThreads;
  std::vector<bool> lockedInHandler;

 private:
  Gate* fGate;
};

// Posts the numbers from first up to, but not including, first + count: 50 and 150 give 50 to 199.
// A failed ASSERT here ends only this helper, not the test that called it.
void PostNumbered(BLooper* looper, int32 first, int32 count) {
  for (int32 i = first; i < first + count; ++i) {
    BMessage message(kNumbered);
    message.AddInt32("n", i);
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
  }
}

class FailingView : public BView {
 public:
  explicit FailingView(BRect frame) : BView(frame, "failing", B_FOLLOW_ALL, B_WILL_DRAW) {}
  void Draw(BRect) override {
    // Counted before the throw, since nothing after it would run and the test needs to see that
    // Draw was entered.
    ++draws;
    throw std::logic_error("no ink");
  }
  std::atomic<int> draws{0};
};

// The lines of `text` that report a dropped exception.
std::vector<std::string> DroppedLines(const std::string& text) {
  // Other output on stderr is passed over, so unrelated messages cannot upset the comparison.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("exception dropped") != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace

using WindowThreadTest = AppTest;

TEST_F(WindowThreadTest, MessagesArriveInOrderOnTheWindowsOwnThreadWithTheWindowLocked) {
  auto* window = new RecordingWindow(BRect(10, 10, 109, 109));
  PostNumbered(window, 0, 50);  // queued before the first Show
  window->Show();
  std::thread other([&] { PostNumbered(window, 50, 150); });
  // The first 50 were queued before this thread started and no one else posts, so a single order,
  // 0 to 199, is the right one.
  other.join();
  ASSERT_TRUE(WaitFor([&] { return window->Count() == 200; }));
  std::lock_guard lock(window->fMutex);
  for (int32 i = 0; i < 200; ++i) EXPECT_EQ(window->received[i], i);
  for (size_t i = 0; i < 200; ++i) {
    EXPECT_EQ(window->handlerThreads[i], window->handlerThreads[0]);
    EXPECT_TRUE(window->lockedInHandler[i]);
  }
  EXPECT_NE(window->handlerThreads[0], std::this_thread::get_id());
}

TEST_F(WindowThreadTest, ABlockedWindowStillRepaintsAndOthersGoOn) {
  Gate gate;
  auto* busy = new RecordingWindow(BRect(10, 10, 109, 109), &gate);
  auto* other = new RecordingWindow(BRect(200, 10, 299, 109));
  busy->Show();
  other->Show();
  busy->PostMessage(kBlock);
  // These wait in the queue behind kBlock and must stay there until the gate opens.
  PostNumbered(busy, 1, 3);
  ASSERT_TRUE(WaitFor([&] { return busy->blocked.load(); }));

  PostNumbered(other, 1, 3);
  ASSERT_TRUE(WaitFor([&] { return other->Count() == 3; }));

  // Painting has to go on without the window's own thread, which is still held at the gate.
  const int before = busy->view->draws;
  busy->view->Invalidate();
  EXPECT_TRUE(WaitFor([&] { return busy->view->draws > before; }));
  busy->view->SetViewColor(200, 10, 10);
  EXPECT_EQ(kittest::WidgetOf(busy)->grab().toImage().pixelColor(50, 50), QColor(200, 10, 10));
  // Still nothing, not even for kBlock, because a message is recorded only once its handler is
  // past the gate.
  EXPECT_EQ(busy->Count(), 0u);

  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return busy->Count() == 4; }));
  std::lock_guard lock(busy->fMutex);
  // The -1 is kBlock itself, followed by the three numbers that queued behind it.
  EXPECT_EQ(busy->received, (std::vector<int32>{-1, 1, 2, 3}));
}

TEST_F(WindowThreadTest, UpdateIfNeededDrawsBeforeTheHandlerGoesOn) {
  auto* window = new RecordingWindow(BRect(10, 10, 109, 109));
  window->Show();
  // Waits for the first paint, so that the one caused by showing the window is not taken for the
  // one the handler asks for.
  ASSERT_TRUE(WaitFor([&] { return kittest::WidgetOf(window)->isVisible() && window->view->draws > 0; }));
  window->PostMessage(kUpdateNow);
  ASSERT_TRUE(WaitFor([&] { return window->Count() == 1; }));
  EXPECT_TRUE(window->drewInHandler);
}

TEST_F(WindowThreadTest, AFailingHandlerDropsOnlyItsMessage) {
  auto* window = new RecordingWindow(BRect(10, 10, 109, 109));
  window->Show();
  PostNumbered(window, 1, 1);
  window->PostMessage(kFail);
  PostNumbered(window, 2, 1);
  ASSERT_TRUE(WaitFor([&] { return window->Count() == 2; }));
  std::lock_guard lock(window->fMutex);
  // The throwing message left no entry, and the one posted after it was still handled.
  EXPECT_EQ(window->received, (std::vector<int32>{1, 2}));
  EXPECT_FALSE(window->IsLocked());
}

TEST_F(WindowThreadTest, ADroppedExceptionIsReportedInOneLine) {
  const std::string program = program_invocation_short_name;
  struct Case {
    const char* name;
    std::function<void(RecordingWindow*)> fail;  // returns once the failure is behind
    std::string line;
  };
  const Case cases[] = {
      {"a handler, a code of four characters",
       [](RecordingWindow* window) {
         // Messages are handled in order, so once the numbered one is counted, the failure before
         // it is over and its report can be read.
         window->PostMessage(kBoom);
         PostNumbered(window, 1, 1);
         ASSERT_TRUE(WaitFor([&] { return window->Count() == 1; }));
       },
       program + ": window \"recording\", message 'Boom': exception dropped: out of paper"},
      {"a handler, a numeric code",
       [](RecordingWindow* window) {
         window->PostMessage(kFail);
         PostNumbered(window, 1, 1);
         ASSERT_TRUE(WaitFor([&] { return window->Count() == 1; }));
       },
       program + ": window \"recording\", message 1004: exception dropped: abandons this message only"},
      {"Draw",
       [](RecordingWindow* window) {
         auto* view = new FailingView(window->Bounds());
         window->AddChild(view);
         ASSERT_TRUE(WaitFor([&] { return view->draws > 0; }));
       },
       program + ": window \"recording\", Draw: exception dropped: no ink"},
  };
  for (const Case& c : cases) {
    auto* window = new RecordingWindow(BRect(10, 10, 109, 109));
    window->Show();
    // Capturing starts after Show and ends when fail returns, so only output from that stretch is
    // examined.
    testing::internal::CaptureStderr();
    c.fail(window);
    const std::vector<std::string> lines = DroppedLines(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty()) << c.name;
    // Only the first report is compared, because a view may be painted, and fail, more than once.
    EXPECT_EQ(lines.front(), c.line) << c.name;
    window->PostMessage(B_QUIT_REQUESTED);
  }
}

TEST_F(WindowThreadTest, LockIsRefusedOnceTheWindowIsQuitting) {
  struct Case {
    const char* name;
    uint32 first;  // what the window's handler is busy with
    bool quitFromAnotherThread;
  };
  const Case cases[] = {
      {"quit from its own handler", kQuitAndBlock, false},
      {"told to quit from another thread", kBlock, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    auto* window = new RecordingWindow(BRect(10, 10, 109, 109), &gate);
    window->Show();
    window->PostMessage(c.first);
    ASSERT_TRUE(WaitFor([&] { return window->blocked.load(); }));
    // This thread waits for the lock the busy handler holds, until the window is quitting.
    std::atomic<int> locked{-1};
    // The result is -1 while Lock has not returned, 0 if it refused and 1 if it succeeded. It runs
    // on a thread of its own because the Qt thread must not wait for a window's lock.
    std::thread waiter([&] { locked = window->Lock() ? 1 : 0; });
    // Starts out true when no other thread calls Quit, so the final wait then depends on the
    // window count alone.
    std::atomic<bool> quitReturned{!c.quitFromAnotherThread};
    std::thread quitter;
    if (c.quitFromAnotherThread)
      quitter = std::thread([window, &quitReturned] {
        // Kept off the Qt thread, since this call may not return until the window is gone, and
        // that needs the Qt thread to be free.
        window->Quit();
        quitReturned = true;
      });
    // The gate is still shut here, so the handler has not let go of the lock. An answer can come
    // only from Lock giving up, not from its turn having come.
    EXPECT_TRUE(WaitFor([&] { return locked.load() != -1; }));
    EXPECT_EQ(locked.load(), 0);
    waiter.join();
    gate.Open();
    // The window's thread needs this one, the Qt thread, to take its widgets down.
    EXPECT_TRUE(WaitFor([&] { return App()->CountWindows() == 0 && quitReturned; }));
    // In the first case no thread was started, and joining an empty std::thread would throw.
    if (quitter.joinable()) quitter.join();
  }
}

#ifndef NDEBUG
TEST_F(WindowThreadTest, TheQtThreadWaitingForAWindowsLockIsCaught) {
  // This style runs the test binary anew for the dying statement instead of only forking, which
  // matters because the statement depends on several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Gate gate;
        auto* window = new RecordingWindow(BRect(10, 10, 109, 109), &gate);
        window->Show();
        window->PostMessage(kBlock);
        while (!window->blocked) std::this_thread::yield();
        window->Lock();
      },
      "the Qt thread would wait for a window's lock");
}
#endif

TEST_F(WindowThreadTest, ShowAndHideNest) {
  auto* window = new RecordingWindow(BRect(10, 10, 109, 109));
  EXPECT_TRUE(window->IsHidden());
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  window->Hide();
  window->Hide();
  window->Show();
  // Two calls to Hide against one to Show leave one outstanding, so the window stays hidden until
  // the next Show.
  EXPECT_TRUE(window->IsHidden());
  EXPECT_FALSE(kittest::WidgetOf(window)->isVisible());
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  EXPECT_TRUE(kittest::WidgetOf(window)->isVisible());
  EXPECT_FALSE(window->view->IsHidden());
  // The view keeps its own hidden state, apart from the window's.
  window->view->Hide();
  EXPECT_TRUE(window->view->IsHidden());
  window->view->Show();
  EXPECT_FALSE(window->view->IsHidden());
}

TEST_F(WindowThreadTest, ALooperHandlesItsMessagesOnItsOwnThread) {
  class Counter : public BLooper {
   public:
    void MessageReceived(BMessage* message) override {
      int32 n = -1;
      message->FindInt32("n", &n);
      thread = std::this_thread::get_id();  // before the count that the test waits for
      // Advances only on the number that is due. A lost or reordered message would leave it short
      // of 100, and the wait in the test would fail.
      if (n == expected) ++expected;
    }
    std::atomic<int32> expected{0};
    std::thread::id thread;
  };
  auto* looper = new Counter;
  looper->Run();
  PostNumbered(looper, 0, 100);
  ASSERT_TRUE(WaitFor([&] { return looper->expected == 100; }));
  EXPECT_NE(looper->thread, std::this_thread::get_id());
  // The lock nests for the thread that holds it: two calls to Lock need two to Unlock before
  // IsLocked turns false.
  EXPECT_TRUE(looper->Lock());
  EXPECT_TRUE(looper->Lock());
  EXPECT_TRUE(looper->IsLocked());
  looper->Unlock();
  EXPECT_TRUE(looper->IsLocked());
  looper->Unlock();
  EXPECT_FALSE(looper->IsLocked());
  std::thread([looper] { looper->Quit(); }).join();  // returns once the looper has gone
}
