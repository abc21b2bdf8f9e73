// The look: one palette and one font for every control; no control sets its own.
#include <QApplication>
#include <QFontInfo>

#include "Box.h"
#include "Button.h"
#include "ControlsTest.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"

using controlstest::ControlsTest;
using kittest::WidgetOf;

namespace {

constexpr uint32 kNavigable = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

}  // namespace

using LookTest = ControlsTest;

TEST_F(LookTest, OnePaletteAndOneFontForEveryControl) {
  auto* box = Add(new BBox(BRect(10, 10, 389, 149), "box", kLeftTop, kNavigable));
  box->SetLabel(" Box ");
  // Frames of the box's children are in the box's coordinates: with the box at (10, 10), this top
  // of 20 lies at 30 in the background view.
  Add(new BStringView(BRect(10, 20, 150, 33), "string", "A string", kLeftTop, kNavigable), box);
  Add(new BRadioButton(BRect(10, 40, 150, 57), "radio", "A radio button", new BMessage(1)), box);
  Add(new BTextControl(BRect(10, 70, 150, 91), "field", "Field", "4", new BMessage(2)), box);
  Add(new BButton(BRect(10, 160, 89, 185), "button", "Button", new BMessage(3)));
  auto* text = new BTextView(BRect(0, 0, 200, 80), "text", BRect(0, 0, 200, 80), B_FOLLOW_ALL, B_WILL_DRAW);
  // The scroll view takes the text view as its target, so the text view is not added on its own.
  Add(new BScrollView("scroll", text, B_FOLLOW_ALL, B_WILL_DRAW, true, true, B_PLAIN_BORDER));
  ShowWindow();

  const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(panel.red, panel.green, panel.blue));
  // QFontInfo gives the font Qt really found, not the one asked for, so a missing font fails here.
  // The prefix match accepts longer family names.
  EXPECT_TRUE(QFontInfo(QApplication::font()).family().startsWith("Nimbus Sans"))
      << QFontInfo(QApplication::font()).family().toStdString();
  // The search is recursive, so it also reaches the controls inside the box and the widgets inside
  // the scroll view.
  for (QWidget* widget : WidgetOf(fWindow)->findChildren<QWidget*>()) {
    // Qt sets this attribute when setFont is called on a widget; comparing fonts alone would miss
    // a control that sets a font equal to the application's.
    EXPECT_FALSE(widget->testAttribute(Qt::WA_SetFont)) << widget->metaObject()->className();
    EXPECT_EQ(widget->font(), QApplication::font()) << widget->metaObject()->className();
  }
}
