/*
 * Checks BAutolock on a running window from a thread other than the window's own. One test nests
 * two locks and shows that a posted message waits until the outer one is released; the other quits
 * the window inside its handler and expects a lock attempt to be refused. Results go through a
 * Record on the test's stack, so each test waits for the window's destructor to set the gone flag
 * before it returns.
 */
#include "Autolock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "AppDefs.h"
#include "KitTest.h"
#include "Message.h"

using kittest::AppTest;
using kittest::WaitFor;

namespace {

enum : uint32 { kCount = 1001, kQuitThenLockElsewhere = 1002 };

// What the window did; outlives it.
struct Record {
  std::atomic<int> handled{0};
  // -1 means no attempt was made, so the test's check for 0 passes only if a lock was tried and
  // refused.
  std::atomic<int> lockedWhileQuitting{-1};
  std::atomic<bool> gone{false};
};

class RecordingWindow : public BWindow {
 public:
  explicit RecordingWindow(Record* record)
      : BWindow(BRect(10, 10, 109, 109), "autolock", B_TITLED_WINDOW, 0), fRecord(record) {}
  ~RecordingWindow() override { fRecord->gone = true; }

  void MessageReceived(BMessage* message) override {
    if (message->what == kCount) ++fRecord->handled;
    if (message->what != kQuitThenLockElsewhere) return BWindow::MessageReceived(message);
    Quit();
    // A separate thread is needed because the handler's own thread already holds the window's
    // lock; the join keeps the handler running until the result is stored.
    std::thread([this] {
      BAutolock lock(this);
      fRecord->lockedWhileQuitting = lock.IsLocked() ? 1 : 0;
    }).join();
  }

 private:
  Record* fRecord;
};

}  // namespace

using AutolockTest = AppTest;

TEST_F(AutolockTest, HoldsTheWindowForItsLifeAndNests) {
  Record record;
  auto* window = new RecordingWindow(&record);
  window->Show();
  std::atomic<bool> released{false};
  std::thread other([&] {
    {
      BAutolock outer(window);
      EXPECT_TRUE(outer.IsLocked());
      window->PostMessage(kCount);
      {
        BAutolock inner(window);
        EXPECT_TRUE(inner.IsLocked());
      }
      EXPECT_TRUE(window->IsLocked());
      // The handler waits for the lock this thread holds.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Still 0 after the inner lock has gone, so its destructor undid one level of locking, not
      // both.
      EXPECT_EQ(record.handled, 0);
    }
    EXPECT_FALSE(window->IsLocked());
    released = true;
  });
  ASSERT_TRUE(WaitFor([&] { return released && record.handled == 1; }));
  other.join();
  window->PostMessage(B_QUIT_REQUESTED);
  EXPECT_TRUE(WaitFor([&] { return record.gone.load(); }));
}

TEST_F(AutolockTest, ALooperThatIsQuittingIsNotLocked) {
  Record record;
  auto* window = new RecordingWindow(&record);
  window->Show();
  window->PostMessage(kQuitThenLockElsewhere);
  ASSERT_TRUE(WaitFor([&] { return record.gone.load(); }));
  EXPECT_EQ(record.lockedWhileQuitting, 0);
}
