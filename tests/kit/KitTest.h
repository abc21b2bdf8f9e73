#pragma once
// Shared pieces of the kit's window tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "Application.h"
#include "View.h"
#include "ViewData.h"
#include "Window.h"
#include "WindowData.h"

namespace kittest {

// Handles Qt's events until `condition` holds; the limit only keeps a broken test from hanging.
inline bool WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 20000);
}

// Lets a handler wait until the test opens it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(fMutex);
      fOpen = true;
    }
    fOpened.notify_all();
  }
  void Pass() {
    std::unique_lock lock(fMutex);
    fOpened.wait(lock, [this] { return fOpen; });
  }

 private:
  std::mutex fMutex;
  std::condition_variable fOpened;
  bool fOpen = false;
};

inline QWidget* WidgetOf(BWindow* window) { return window->WindowData()->widget; }
inline QWidget* WidgetOf(BView* view) { return view->ViewData()->widget; }

class AppTest : public testing::Test {
 protected:
  void SetUp() override { fApp = std::make_unique<BApplication>("application/x-vnd.kit-test"); }
  void TearDown() override { fApp.reset(); }
  BApplication* App() { return fApp.get(); }

  std::unique_ptr<BApplication> fApp;
};

}  // namespace kittest
