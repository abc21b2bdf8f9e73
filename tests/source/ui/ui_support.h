#pragma once
// Waiting for the windows, clicking their controls, and the directories a test runs in.
// The tests run on the Qt thread: they never lock a window, they let Qt work while they wait.

#include "../file_bytes.h"

#include "View.h"
#include "ViewData.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Lets Qt run until CONDITION holds; false after 20 seconds.
inline bool WAIT_UNTIL(const std::function<bool()> &CONDITION)
{
  const auto DEADLINE = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!CONDITION()) {
    if (std::chrono::steady_clock::now() > DEADLINE)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline QWidget *WIDGET_OF(BView *VIEW) { return VIEW->ViewData()->widget; }

// A click in the middle of the view, as the user makes it.
inline void CLICK(BView *VIEW) { QTest::mouseClick(WIDGET_OF(VIEW), Qt::LeftButton); }

// A fresh directory, removed with the object.
class TScratch {
public:
  explicit TScratch(const std::string &NAME)
  {
    const char *BASE = std::getenv("TMPDIR");
    std::string TEMPLATE = std::string(BASE != nullptr && *BASE != '\0' ? BASE : "/tmp") + "/" + NAME + "-XXXXXX";
    if (mkdtemp(TEMPLATE.data()) == nullptr)
      throw std::runtime_error("cannot make " + TEMPLATE);
    PATH = TEMPLATE;
  }
  ~TScratch()
  {
    std::error_code IGNORED;
    std::filesystem::remove_all(PATH, IGNORED);
  }
  TScratch(const TScratch &) = delete;
  TScratch &operator=(const TScratch &) = delete;

  std::filesystem::path PATH;
};

inline bool IS_EMPTY_DIR(const std::filesystem::path &PATH)
{
  return std::filesystem::directory_iterator(PATH) == std::filesystem::directory_iterator();
}
