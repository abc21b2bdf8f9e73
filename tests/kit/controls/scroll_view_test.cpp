/*
 * Checks how a scroll view wraps a target view: the frame it works out, the places of its bars,
 * its border colours, and the range and value of a scroll bar on its own. The target is created
 * with a frame in the parent's coordinates, and the scroll view grows outward from it, so the
 * target stays where it was on screen while its own frame becomes relative to the scroll view. The
 * expected frames are written out in a table, one row per mix of bars and border.
 */
#include <QImage>

#include "ControlsTest.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextView.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

struct FrameCase {
  const char* name;
  bool horizontal;
  bool vertical;
  border_style border;
  BRect frame;   // of the scroll view, in its parent
  BRect target;  // of the target, in the scroll view
  BRect verticalBar;
  BRect horizontalBar;
};

}  // namespace

using ScrollViewTest = ControlsTest;

TEST_F(ScrollViewTest, ItsFrameEnclosesTheTargetTheBarsAndTheBorder) {
  // Fills the bar columns where no bar exists; those values are not compared, because the pointer
  // is null.
  const BRect none;
  // Take the first row: the target 8, 16, 361, 257 gains a 1 pixel border at left and top, giving
  // 7, 15. At right and bottom the bar and border together add 15, giving 376 and 272. A bar that
  // is alone reaches the far border, so its end is 243 and not 242 in the second row.
  const FrameCase cases[] = {
      // The results area of the main window.
      {"plain, both", true, true, B_PLAIN_BORDER, BRect(7, 15, 376, 272), BRect(1, 1, 354, 242),
       BRect(355, 0, 369, 242), BRect(0, 243, 354, 257)},
      {"plain, vertical", false, true, B_PLAIN_BORDER, BRect(7, 15, 376, 258), BRect(1, 1, 354, 242),
       BRect(355, 0, 369, 243), none},
      {"plain, horizontal", true, false, B_PLAIN_BORDER, BRect(7, 15, 362, 272), BRect(1, 1, 354, 242), none,
       BRect(0, 243, 355, 257)},
      {"fancy, both", true, true, B_FANCY_BORDER, BRect(6, 14, 377, 273), BRect(2, 2, 355, 243),
       BRect(356, 1, 370, 243), BRect(1, 244, 355, 258)},
      {"no border, both", true, true, B_NO_BORDER, BRect(8, 16, 375, 271), BRect(0, 0, 353, 241),
       BRect(354, 0, 367, 241), BRect(0, 242, 353, 255)},
      {"fancy, none", false, false, B_FANCY_BORDER, BRect(6, 14, 363, 259), BRect(2, 2, 355, 243), none, none},
  };
  for (const FrameCase& c : cases) {
    // A new target is needed for every row, since the scroll view becomes its parent and changes
    // its frame.
    auto* target =
        new BTextView(BRect(8, 16, 361, 257), "target", BRect(0, 0, 500, 257), B_FOLLOW_ALL, B_WILL_DRAW);
    auto* scroll =
        Add(new BScrollView("scroll", target, B_FOLLOW_ALL, B_WILL_DRAW, c.horizontal, c.vertical, c.border));
    EXPECT_EQ(scroll->Frame(), c.frame) << c.name;
    EXPECT_EQ(scroll->Target(), target) << c.name;
    EXPECT_EQ(target->Parent(), scroll) << c.name;
    EXPECT_EQ(target->Frame(), c.target) << c.name;
    EXPECT_EQ(scroll->Border(), c.border) << c.name;
    BScrollBar* vertical = scroll->ScrollBar(B_VERTICAL);
    BScrollBar* horizontal = scroll->ScrollBar(B_HORIZONTAL);
    // Compares presence with the row in both directions, so an unwanted bar fails as well as a
    // missing one.
    ASSERT_EQ(vertical != nullptr, c.vertical) << c.name;
    ASSERT_EQ(horizontal != nullptr, c.horizontal) << c.name;
    if (vertical) {
      EXPECT_EQ(vertical->Frame(), c.verticalBar) << c.name;
      EXPECT_EQ(vertical->Orientation(), B_VERTICAL) << c.name;
      EXPECT_EQ(vertical->Target(), target) << c.name;
      EXPECT_EQ(vertical->Parent(), scroll) << c.name;
    }
    if (horizontal) {
      EXPECT_EQ(horizontal->Frame(), c.horizontalBar) << c.name;
      EXPECT_EQ(horizontal->Orientation(), B_HORIZONTAL) << c.name;
    }
    // The scroll view is taken out of the background before it is deleted, so the next row starts
    // with an empty parent.
    fBackground->RemoveChild(scroll);
    delete scroll;
  }
}

TEST_F(ScrollViewTest, TheBarsFitTheirPlatformWidths) {
  auto* target = new BTextView(BRect(0, 0, 99, 99), "target", BRect(0, 0, 99, 99), B_FOLLOW_ALL, B_WILL_DRAW);
  auto* scroll = Add(new BScrollView("scroll", target, B_FOLLOW_ALL, B_WILL_DRAW, true, true, B_PLAIN_BORDER));
  // Width() is right minus left, one less than the pixels covered. A bar from 355 to 369, as in
  // the table above, has a width of 14.
  EXPECT_EQ(scroll->ScrollBar(B_VERTICAL)->Frame().Width(), B_V_SCROLL_BAR_WIDTH);
  EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL)->Frame().Height(), B_H_SCROLL_BAR_HEIGHT);
}

TEST_F(ScrollViewTest, ThePlainBorderShowsWhenTheTargetHasTheFocus) {
  auto* target = new BTextView(BRect(10, 10, 109, 109), "target", BRect(0, 0, 99, 99), B_FOLLOW_ALL,
                               B_WILL_DRAW | B_NAVIGABLE);
  auto* scroll = Add(new BScrollView("scroll", target, B_FOLLOW_ALL, B_WILL_DRAW, false, true, B_PLAIN_BORDER));
  auto* other = new BTextView(BRect(150, 10, 249, 109), "other", BRect(0, 0, 99, 99), B_FOLLOW_ALL,
                              B_WILL_DRAW | B_NAVIGABLE);
  Add(other);
  ShowWindow();
  // Gives the focus to another view first, so the border is known to be in its unfocused state
  // when the reference colour is taken.
  other->MakeFocus();
  const QPalette palette = WidgetOf(scroll)->palette();
  const QImage image = WidgetOf(scroll)->grab().toImage();
  const QRgb plain = image.pixel(0, 50);
  EXPECT_EQ(plain, palette.color(QPalette::Dark).rgb());
  // The bar lies over the right border and carries it on.
  EXPECT_EQ(image.pixel(image.width() - 1, 50), plain);
  EXPECT_EQ(image.pixel(image.width() - 1, 0), plain);
  target->MakeFocus();
  // The border is grabbed again on each try, since the change of focus may not have reached the
  // screen at once.
  ASSERT_TRUE(WaitFor([&] {
    return WidgetOf(scroll)->grab().toImage().pixel(0, 50) == palette.color(QPalette::Highlight).rgb();
  }));
  other->MakeFocus();
  // Losing the focus must bring back the very colour recorded at the start.
  ASSERT_TRUE(WaitFor([&] { return WidgetOf(scroll)->grab().toImage().pixel(0, 50) == plain; }));
}

TEST_F(ScrollViewTest, AStandAloneScrollBarKeepsItsRangeAndValue) {
  auto* bar = Add(new BScrollBar(BRect(0, 0, 14, 99), "bar", nullptr, 0, 50, B_VERTICAL));
  // This mode was not passed in: a vertical bar picks it by itself, to stay at the right edge and
  // stretch with the height.
  EXPECT_EQ(bar->ResizingMode(), static_cast<uint32>(B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM));
  bar->SetValue(20);
  EXPECT_EQ(bar->Value(), 20);
  bar->SetValue(80);
  EXPECT_EQ(bar->Value(), 50);  // held to the range
  bar->SetRange(10, 30);
  float min = 0, max = 0;
  bar->GetRange(&min, &max);
  EXPECT_EQ(min, 10);
  EXPECT_EQ(max, 30);
  // The value was 50, above the new maximum, so narrowing the range pulls it down to 30.
  EXPECT_EQ(bar->Value(), 30);
  EXPECT_EQ(bar->Target(), nullptr);
}
