#pragma once
// Shared pieces of the kit's window tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Application.h"
#include "View.h"
#include "ViewData.h"
#include "Window.h"
#include "WindowData.h"

namespace kittest {

// Handles Qt's events until `condition` holds; the limit only keeps a broken test from hanging.
inline bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

// A fresh directory under $TMPDIR (or /tmp), removed with the object.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    fPath = std::filesystem::canonical(pattern);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return fPath; }

 private:
  std::filesystem::path fPath;
};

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
