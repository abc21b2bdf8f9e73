#pragma once
// Waiting for the windows and clicking their controls.
// The tests run on the Qt thread: they never lock a window, they let Qt work while they wait.

#include "../file_bytes.h"
#include "../scratch.h"
#include "../wait_until.h"

#include "View.h"
#include "ViewData.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

// Lets Qt run until CONDITION holds; false after 20 seconds.
inline bool WAIT_UNTIL(const std::function<bool()> &CONDITION)
{
  return WAIT_UNTIL(CONDITION, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

inline QWidget *WIDGET_OF(BView *VIEW) { return VIEW->ViewData()->widget; }

// A click in the middle of the view, as the user makes it.
inline void CLICK(BView *VIEW) { QTest::mouseClick(WIDGET_OF(VIEW), Qt::LeftButton); }
