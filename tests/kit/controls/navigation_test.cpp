/*
 * Drives keyboard focus through a small window of controls and checks both who holds the focus and
 * who draws it. The fixture adds four controls, one of them without the navigable flag, and the
 * tests address them by their index in fViews. Keys go to whichever widget Qt says has the focus,
 * and the result is read back from the window's own idea of it. Drawing is judged by counting
 * highlight-coloured pixels in a grab of each control.
 */
#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include "AppDefs.h"
#include "Button.h"
#include "ControlsTest.h"
#include "RadioButton.h"
#include "TextControl.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

constexpr uint32 kNavigable = B_WILL_DRAW | B_NAVIGABLE;

// How many pixels of the widget show the navigation colour.
int NavigationPixels(BView* view) {
  // Only exact matches of the highlight colour are counted, so a blended edge pixel does not add
  // to the result.
  const QImage image = WidgetOf(view)->grab().toImage();
  const QRgb mark = WidgetOf(view)->palette().color(QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == mark;
  return count;
}

class NavigationTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The order matters: the tests use the indexes 0, 2 and 3 as the tab order. Index 1 lacks
    // B_NAVIGABLE, so a focus that lands there fails the comparison.
    fViews = {
        Add(new BButton(BRect(10, 10, 89, 35), "first", "First", new BMessage(1), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                        kNavigable)),
        Add(new BButton(BRect(100, 10, 179, 35), "skipped", "Skipped", new BMessage(2),
                        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)),
        Add(new BTextControl(BRect(10, 50, 189, 71), "field", "Field", "text", new BMessage(3))),
        Add(new BRadioButton(BRect(10, 80, 189, 97), "radio", "Radio", new BMessage(4))),
    };
  }

  BView* Focused() { return fWindow->CurrentFocus(); }

  std::vector<BView*> fViews;
};

}  // namespace

TEST_F(NavigationTest, TabAndShiftTabMoveAmongTheNavigableViews) {
  ShowWindow();
  fViews[0]->MakeFocus();
  ASSERT_EQ(Focused(), fViews[0]);
  // Starting from 0, Tab passes over 1, and the third step wraps from the last control to the
  // first.
  const std::vector<BView*> forward = {fViews[2], fViews[3], fViews[0]};
  for (BView* expected : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), expected) << expected->Name();
  }
  const std::vector<BView*> backward = {fViews[3], fViews[2], fViews[0]};
  for (BView* expected : backward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(Focused(), expected) << expected->Name();
  }
}

// Qt would give the first navigable control the focus; on the platform the window gives it to none the
// program did not ask for, and Tab then starts at the first.
TEST_F(NavigationTest, AWindowGivesTheFocusOnlyToTheViewAskedFor) {
  ShowWindow();
  EXPECT_EQ(Focused(), nullptr);
  for (BView* view : fViews) EXPECT_EQ(NavigationPixels(view), 0) << view->Name();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(Focused(), fViews[0]);

  auto* other = new controlstest::RecordingWindow(BRect(200, 200, 399, 299));
  // The asked view is added second, after a button, so finding the focus on it cannot come from
  // its place in the window.
  auto* asked = new BTextControl(BRect(10, 50, 189, 71), "asked", "Asked", "", new BMessage(5));
  other->AddChild(new BButton(BRect(10, 10, 89, 35), "first", "First", new BMessage(6)));
  other->AddChild(asked);
  asked->MakeFocus();
  other->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(other)));
  EXPECT_EQ(other->CurrentFocus(), asked);
  other->PostMessage(B_QUIT_REQUESTED);
}

TEST_F(NavigationTest, TheFocusedViewShowsIt) {
  ShowWindow();
  for (BView* view : {fViews[0], fViews[2], fViews[3]}) {
    view->MakeFocus();
    ASSERT_TRUE(view->IsFocus()) << view->Name();
    // Exactly one of the three may show the mark: the one just focused. The one that had it before
    // must have lost it, which the repeated grabs check.
    for (BView* other : {fViews[0], fViews[2], fViews[3]})
      EXPECT_EQ(NavigationPixels(other) > 0, other == view) << view->Name() << " focused, " << other->Name();
  }
}
