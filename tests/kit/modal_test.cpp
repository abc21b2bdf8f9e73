/*
 * Checks modal windows against a real Qt window: they block input to the others while shown, a
 * close from outside only hides them, and a fixed-size one changes size only through ResizeTo.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <atomic>

#include "KitTest.h"

using kittest::AppTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

// Shared by the whole program, so a test that reads it must reset it first.
std::atomic<int> gDisposed{0};

class DialogWindow : public BWindow {
 public:
  DialogWindow()
      : BWindow(BRect(200, 100, 500, 400), "About...", B_MODAL_WINDOW, B_NOT_RESIZABLE | B_QUIT_ON_WINDOW_CLOSE) {
    AddChild(new BView(Bounds(), "aView", B_FOLLOW_ALL, B_WILL_DRAW));
  }
  ~DialogWindow() override { ++gDisposed; }
};

// Counts the presses that reach one widget.
class PressCounter : public QObject {
 public:
  explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets the press carry on to the widget; the filter only watches.
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
  int presses = 0;
};

}  // namespace

using ModalTest = AppTest;

TEST_F(ModalTest, AModalWindowTakesTheInputFromTheOthersWhileShown) {
  auto* main = new BWindow(BRect(382, 122, 783, 720), "main", B_TITLED_WINDOW, B_NOT_ZOOMABLE);
  auto* background = new BView(BRect(0, 0, 401, 632), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  main->AddChild(background);
  main->Show();
  ASSERT_TRUE(WaitFor([&] { return WidgetOf(main)->windowHandle()->isExposed(); }));
  PressCounter counter(WidgetOf(background));
  // Clicks go to the QWindow so that they pass through Qt's window event handling, where modal
  // blocking takes place.
  QWindow* mainWindow = WidgetOf(main)->windowHandle();

  QTest::mouseClick(mainWindow, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(WaitFor([&] { return counter.presses == 1; }));

  auto* dialog = new DialogWindow;
  EXPECT_EQ(dialog->AddToSubset(main), B_OK);
  dialog->Show();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == WidgetOf(dialog); }));
  EXPECT_EQ(WidgetOf(dialog)->windowHandle()->transientParent(), mainWindow);
  EXPECT_FALSE(WidgetOf(dialog)->windowFlags() & Qt::WindowCloseButtonHint);
  QTest::mouseClick(mainWindow, Qt::LeftButton, {}, QPoint(60, 60));
  // A missing press can't be waited for, so pending events are handled first; one wrongly let
  // through would then be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.presses, 1);

  dialog->Hide();
  QTest::mouseClick(mainWindow, Qt::LeftButton, {}, QPoint(70, 70));
  EXPECT_TRUE(WaitFor([&] { return counter.presses == 2; }));
}

TEST_F(ModalTest, AModalWindowClosedByTheWindowManagerIsOnlyHidden) {
  gDisposed = 0;
  auto* dialog = new DialogWindow;
  dialog->Show();
  // The dialog has B_QUIT_ON_WINDOW_CLOSE, yet closing it must neither dispose of it nor take it
  // off the application's list.
  WidgetOf(dialog)->close();
  EXPECT_TRUE(dialog->IsHidden());
  EXPECT_FALSE(WidgetOf(dialog)->isVisible());
  EXPECT_EQ(gDisposed, 0);
  dialog->Show();
  EXPECT_FALSE(dialog->IsHidden());
  EXPECT_EQ(App()->CountWindows(), 1);
}

TEST_F(ModalTest, AFixedSizeWindowKeepsItsSize) {
  auto* dialog = new DialogWindow;
  QWidget* widget = WidgetOf(dialog);
  // Both edges count: 500 - 200 + 1 = 301.
  EXPECT_EQ(widget->minimumSize(), QSize(301, 301));
  EXPECT_EQ(widget->maximumSize(), QSize(301, 301));
  dialog->ResizeTo(150, 100);
  EXPECT_EQ(widget->size(), QSize(151, 101));
  // The limits must move with the size, or the window would no longer be fixed at 151 by 101.
  EXPECT_EQ(widget->maximumSize(), QSize(151, 101));
}
