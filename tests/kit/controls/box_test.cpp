/*
 * Checks boxes and string views by building them in a test window, then comparing both what they
 * report and the pixels they paint. The drawing tests set the view colour to the panel grey, show
 * the window, grab a widget into a QImage and sort its pixels into dark and light relative to that
 * grey. BRect edges are inclusive, so a frame from 10 to 209 is 200 pixels wide.
 */
#include "Box.h"

#include <QImage>
#include <QLabel>

#include "ControlsTest.h"
#include "StringView.h"

using controlstest::ControlsTest;
using kittest::WidgetOf;

namespace {

QColor Panel() {
  const rgb_color c = ui_color(B_PANEL_BACKGROUND_COLOR);
  return QColor(c.red, c.green, c.blue);
}

// Both limits follow the panel's own lightness, so they move with the system colour. With a panel
// lightness of 216, a pixel is dark below 186 and light above 236.
bool IsDark(const QColor& c) { return c.lightness() < Panel().lightness() - 30; }
bool IsLight(const QColor& c) { return c.lightness() > Panel().lightness() + 20; }

// The first row from the top whose middle pixel is darker than the panel.
int FirstDarkRow(const QImage& image, int x) {
  for (int y = 0; y < image.height(); ++y)
    if (IsDark(image.pixelColor(x, y))) return y;
  // No real row is -1, so a missing line fails the range check in the label test.
  return -1;
}

struct BorderCase {
  const char* name;
  border_style border;
  bool line;
  bool lightLineInside;
};

}  // namespace

using BoxTest = ControlsTest;

TEST_F(BoxTest, ChildrenArePlacedInTheBoxsOwnCoordinates) {
  auto* outer = Add(new BBox(BRect(8, 32, 385, 281), "GroupBox1"));
  auto* inner = Add(new BBox(BRect(16, 24, 353, 185), "GROUPBOX2"), outer);
  auto* label = Add(new BStringView(BRect(12, 18, 165, 35), "label", "text"), inner);
  EXPECT_EQ(label->Parent(), inner);
  EXPECT_EQ(label->Frame(), BRect(12, 18, 165, 35));
  // The offsets add up through the nesting: x is 8 + 16 + 12 = 36 and y is 32 + 24 + 18 = 74.
  EXPECT_EQ(WidgetOf(label)->mapTo(WidgetOf(fWindow), QPoint(0, 0)), QPoint(8 + 16 + 12, 32 + 24 + 18));
}

TEST_F(BoxTest, TheLabelStandsOnTheTopBorder) {
  auto* box = Add(new BBox(BRect(10, 10, 209, 109), "box"));
  box->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  box->SetLabel(" Parameters ");
  EXPECT_STREQ(box->Label(), " Parameters ");
  ShowWindow();
  const QImage image = WidgetOf(box)->grab().toImage();
  const int lineRow = FirstDarkRow(image, 150);  // right of the label: the top line itself
  ASSERT_GT(lineRow, 2);
  EXPECT_LT(lineRow, 10);
  // Left of the label the line runs on; across the label the text stands in its place, above and
  // below it; the left and bottom lines frame the rest.
  EXPECT_TRUE(IsDark(image.pixelColor(4, lineRow)));
  // The line's own row is left out of both counts, so a border drawn straight through cannot pass
  // for text.
  int inkAbove = 0, inkBelow = 0;
  for (int x = 10; x < 70; ++x) {
    for (int y = 0; y < lineRow; ++y) inkAbove += IsDark(image.pixelColor(x, y));
    for (int y = lineRow + 1; y < lineRow + 6; ++y) inkBelow += IsDark(image.pixelColor(x, y));
  }
  EXPECT_GT(inkAbove, 10);
  EXPECT_GT(inkBelow, 10);
  // Column 0 holds the left line, which must begin level with the lowered top line, not at the top
  // of the widget.
  EXPECT_EQ(FirstDarkRow(image, 0), lineRow);
  EXPECT_TRUE(IsDark(image.pixelColor(100, image.height() - 2)));

  box->SetLabel(nullptr);
  EXPECT_EQ(box->Label(), nullptr);
  EXPECT_EQ(FirstDarkRow(WidgetOf(box)->grab().toImage(), 150), 0);  // no label: the line at the top
}

TEST_F(BoxTest, BorderStyles) {
  const BorderCase cases[] = {
      {"fancy", B_FANCY_BORDER, true, true},
      {"plain", B_PLAIN_BORDER, true, false},
      {"none", B_NO_BORDER, false, false},
  };
  auto* box = Add(new BBox(BRect(10, 10, 109, 109), "box"));
  box->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  ShowWindow();
  for (const BorderCase& c : cases) {
    box->SetBorder(c.border);
    EXPECT_EQ(box->Border(), c.border) << c.name;
    const QImage image = WidgetOf(box)->grab().toImage();
    EXPECT_EQ(IsDark(image.pixelColor(50, 0)), c.line) << c.name;
    EXPECT_EQ(IsDark(image.pixelColor(0, 50)), c.line) << c.name;
    // Row 1 lies just inside the top line; of the three styles, the fancy one alone has a light
    // line there.
    EXPECT_EQ(IsLight(image.pixelColor(50, 1)), c.lightLineInside) << c.name;
    EXPECT_EQ(image.pixelColor(50, 50), Panel()) << c.name;
  }
}

TEST_F(BoxTest, AStringViewShowsOneLineAtItsFrame) {
  auto* view = Add(new BStringView(BRect(8, 8, 112, 21), "Label1", "KORvanis GUI"));
  view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  ShowWindow();
  EXPECT_STREQ(view->Text(), "KORvanis GUI");
  // The inclusive edges give 112 - 8 + 1 = 105 pixels across and 21 - 8 + 1 = 14 down.
  EXPECT_EQ(WidgetOf(view)->geometry(), QRect(8, 8, 105, 14));
  const QImage image = WidgetOf(fWindow)->grab().toImage();
  int inkLeft = -1, inkOutside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < 200; ++x) {
      if (!IsDark(image.pixelColor(x, y))) continue;
      // The scan covers the window rather than the view, so it can catch ink above, below or left
      // of the frame.
      if (y < 8 || y > 21 || x < 8) ++inkOutside;
      if (inkLeft < 0 || x < inkLeft) inkLeft = x;
    }
  EXPECT_EQ(inkOutside, 0);
  EXPECT_LT(inkLeft, 12);  // the text starts at the frame's left edge

  fWindow->RunInHandler([&] { view->SetText("a\nb"); });
  EXPECT_STREQ(view->Text(), "a\nb");
  EXPECT_FALSE(static_cast<QLabel*>(WidgetOf(view))->wordWrap());
}
