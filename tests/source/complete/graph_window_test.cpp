// The graph window: its views, and the chart's pixels for chosen results.
#include "form1_fixture.h"
#include "form_graph.h"

#include "Button.h"
#include "InterfaceDefs.h"

#include <QImage>

#include <limits>
#include <sstream>

namespace {

// Frames are compared as text, in the order left, top, right, bottom, so that a failed check
// prints all four numbers.
std::string FRAME_TEXT(BRect R)
{
  std::ostringstream OUT;
  OUT << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom;
  return OUT.str();
}

// Pixels are compared for equality with these pure colours, so a blended edge would not count as
// part of a bar.
const QColor RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), MAGENTA(255, 0, 255);

// Each test has its own window and a fresh RESULTAT. A test sets its figures first and calls DRAWN
// afterwards, because the image is a snapshot: later changes to RESULTAT do not reach it.
class TGraphWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    RESULTAT = TResultat{};
    WINDOW = new TForm_Graph();
  }
  void TearDown() override
  {
    // Tests that only look at pixels have never shown the window. In the Be API it is the first
    // Show that starts a window's message loop, so it comes before the request to quit.
    WINDOW->Show();
    QUIT_AND_WAIT(WINDOW, WINDOW->AVIEW);
    RESULTAT = TResultat{};
  }

  // grab renders the widget into a pixmap, so the window need not be on the screen.
  QImage DRAWN() const { return WIDGET_OF(WINDOW->AVIEW)->grab().toImage(); }

  // The first row, from the top, of column X whose pixel has COLOUR; -1 when none has.
  static int TOP_OF(const QImage &IMAGE, int X, QColor COLOUR)
  {
    for (int Y = 0; Y < IMAGE.height(); ++Y)
      if (IMAGE.pixelColor(X, Y) == COLOUR)
        return Y;
    return -1;
  }

  // Every pixel of R has COLOUR, and none of the ring of pixels just around it has.
  static ::testing::AssertionResult EXACTLY(const QImage &IMAGE, BRect R, QColor COLOUR)
  {
    // The edges of a BRect are taken as inclusive: BRect(10, 20, 20, 30) covers 11 by 11 pixels,
    // and with its ring the loops visit 13 by 13.
    const int L = static_cast<int>(R.left), T = static_cast<int>(R.top);
    const int RI = static_cast<int>(R.right), B = static_cast<int>(R.bottom);
    for (int Y = T - 1; Y <= B + 1; ++Y)
      for (int X = L - 1; X <= RI + 1; ++X) {
        // Pixels outside the image are skipped, so a bar that touches the edge of the view can be
        // checked too.
        if (X < 0 || Y < 0 || X >= IMAGE.width() || Y >= IMAGE.height())
          continue;
        const bool INSIDE = X >= L && X <= RI && Y >= T && Y <= B;
        // One comparison covers both rules: a pixel inside must have COLOUR and a pixel of the
        // ring must not. A bar one pixel too large fails just as one too small does.
        if ((IMAGE.pixelColor(X, Y) == COLOUR) != INSIDE)
          return ::testing::AssertionFailure()
                 << "pixel " << X << ", " << Y << " is " << IMAGE.pixelColor(X, Y).name().toStdString();
      }
    return ::testing::AssertionSuccess();
  }

  // Every pixel of R has COLOUR.
  static ::testing::AssertionResult FILLED(const QImage &IMAGE, BRect R, QColor COLOUR)
  {
    for (int Y = static_cast<int>(R.top); Y <= static_cast<int>(R.bottom); ++Y)
      for (int X = static_cast<int>(R.left); X <= static_cast<int>(R.right); ++X)
        if (IMAGE.pixelColor(X, Y) != COLOUR)
          return ::testing::AssertionFailure()
                 << "pixel " << X << ", " << Y << " is " << IMAGE.pixelColor(X, Y).name().toStdString();
    return ::testing::AssertionSuccess();
  }

  TForm_Graph *WINDOW = nullptr;
};

TEST_F(TGraphWindow, ViewsAreWhereTheyBelong)
{
  EXPECT_STREQ(WINDOW->Title(), "Graph compare");
  EXPECT_EQ(FRAME_TEXT(WINDOW->Frame()), "200, 100, 600, 650");
  EXPECT_EQ(WINDOW->Type(), B_MODAL_WINDOW);
  EXPECT_EQ(WINDOW->Flags(), B_NOT_RESIZABLE | B_QUIT_ON_WINDOW_CLOSE);
  EXPECT_EQ(WINDOW->Workspaces(), B_CURRENT_WORKSPACE);
  EXPECT_TRUE(WINDOW->IsHidden());

  ASSERT_EQ(WINDOW->CountChildren(), 1);
  EXPECT_EQ(WINDOW->ChildAt(0), WINDOW->AVIEW);
  EXPECT_STREQ(WINDOW->AVIEW->Name(), "aView");
  EXPECT_EQ(FRAME_TEXT(WINDOW->AVIEW->Frame()), "0, 0, 500, 550");
  EXPECT_EQ(WINDOW->AVIEW->ResizingMode(), B_FOLLOW_ALL);
  EXPECT_EQ(WINDOW->AVIEW->Flags(), B_WILL_DRAW);
  EXPECT_TRUE(WINDOW->AVIEW->ViewColor() == ui_color(B_PANEL_BACKGROUND_COLOR));

  ASSERT_EQ(WINDOW->AVIEW->CountChildren(), 1);
  EXPECT_EQ(WINDOW->AVIEW->ChildAt(0), WINDOW->BUTTON2);
  EXPECT_STREQ(WINDOW->BUTTON2->Name(), "Button2");
  EXPECT_STREQ(WINDOW->BUTTON2->Label(), "Ok");
  EXPECT_EQ(WINDOW->BUTTON2->Command(), MSG_OK);
  EXPECT_EQ(FRAME_TEXT(WINDOW->BUTTON2->Frame()), "340, 520, 390, 540");
  EXPECT_EQ(WINDOW->BUTTON2->ResizingMode(), B_FOLLOW_LEFT | B_FOLLOW_TOP);
  EXPECT_EQ(WINDOW->BUTTON2->Flags(), B_WILL_DRAW | B_NAVIGABLE);
  EXPECT_TRUE(WINDOW->BUTTON2->ViewColor() == ui_color(B_PANEL_BACKGROUND_COLOR));
}

TEST_F(TGraphWindow, OkHidesTheWindowAndShowBringsItBack)
{
  WINDOW->Show();
  ASSERT_TRUE(WAIT_UNTIL([&] { return !WINDOW->IsHidden(); }));
  // Ok must hide the window and not destroy it: the same object is shown again below.
  CLICK(WINDOW->BUTTON2);
  ASSERT_TRUE(WAIT_UNTIL([&] { return WINDOW->IsHidden(); }));
  WINDOW->Show();
  EXPECT_TRUE(WAIT_UNTIL([&] { return !WINDOW->IsHidden(); }));
}

TEST_F(TGraphWindow, OpensWithTheFocusOnNoView)
{
  WINDOW->Show();
  // The focus is looked at only once the window is active; before that, having none would prove
  // nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WIDGET_OF(WINDOW->AVIEW)->window()));
  EXPECT_EQ(WINDOW->CurrentFocus(), nullptr);
  EXPECT_FALSE(WINDOW->BUTTON2->IsFocus());
}

TEST_F(TGraphWindow, LegendAndReferenceBarsHaveTheirColours)
{
  const QImage IMAGE = DRAWN();
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(10, 20, 20, 30), RED));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(10, 40, 20, 50), GREEN));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(10, 60, 20, 70), BLUE));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(10, 80, 20, 90), MAGENTA));
  // Test 1: 100, 14 and 9 percent; test 6: 100, 7 and 5, in the last row.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(40, 150, 60, 250), RED));
  // One pixel for each percent, up from the baseline: 14 percent on baseline 250 has its top at
  // 236, and 9 percent at 241.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(70, 236, 90, 250), GREEN));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(130, 241, 150, 250), MAGENTA));
  // Test 6 is in the right-hand group, 200 pixels further on, with its baseline at 490: 7 percent
  // starts at 483 and 5 percent at 485.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(240, 390, 260, 490), RED));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(270, 483, 290, 490), GREEN));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(330, 485, 350, 490), MAGENTA));
}

TEST_F(TGraphWindow, TheTitleTheLegendTextsAndTheCaptionsAreDrawnInBlack)
{
  const QImage IMAGE = DRAWN();
  // Looks for one dark pixel in a box 30 wide and 8 high that ends just above BASELINE. All three
  // channels must be below 90, so the pure colours of the bars do not pass for text.
  auto DARK_ABOVE = [&](int X, int BASELINE) {
    for (int Y = BASELINE - 8; Y < BASELINE; ++Y)
      for (int DX = 0; DX < 30; ++DX) {
        const QColor C = IMAGE.pixelColor(X + DX, Y);
        if (C.red() < 90 && C.green() < 90 && C.blue() < 90)
          return true;
      }
    return false;
  };
  // The title, four legend texts, and two captions in each of three rows, 10 pixels below the
  // baselines 250, 370 and 490.
  const std::vector<std::pair<int, int>> TEXTS = {{10, 10},   {30, 30},  {30, 50},   {30, 70},  {30, 90},  {50, 260},
                                                  {250, 260}, {50, 380}, {250, 380}, {50, 500}, {250, 500}};
  for (const auto &[X, BASELINE] : TEXTS)
    EXPECT_TRUE(DARK_ABOVE(X, BASELINE)) << "no text at " << X << ", " << BASELINE;
}

TEST_F(TGraphWindow, TheUsersBarIsItsShareOfTheFirstReference)
{
  RESULTAT[1] = 2500; // 31 %
  RESULTAT[2] = 8729; // as much as the reference
  RESULTAT[3] = 0;
  // The division gives 8630, which is 99.97 percent of 8632; the bar must be cut to 99, not
  // rounded to 100.
  RESULTAT[4] = 7888 * 8632 / 7889; // just under the reference: 99 %
  const QImage IMAGE = DRAWN();
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(100, 219, 120, 250), BLUE));
  // TOP_OF gives -1 for a missing colour, so two missing bars would agree here; the exact check
  // that follows rules this out.
  EXPECT_EQ(TOP_OF(IMAGE, 310, BLUE), TOP_OF(IMAGE, 250, RED));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(300, 150, 320, 250), BLUE));
  // A bar of nothing: its top is its baseline.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(100, 370, 120, 370), BLUE));
  EXPECT_EQ(TOP_OF(IMAGE, 310, BLUE), 150);
  // 99 pixels up from baseline 370 is 271.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(300, 271, 320, 370), BLUE));
}

TEST_F(TGraphWindow, FiguresBeyondAnyScaleStayInsideTheView)
{
  RESULTAT[1] = std::numeric_limits<std::int32_t>::max();
  // 21474837 * 100 is 2147483700, just above the 32-bit limit of 2147483647.
  RESULTAT[4] = 21474837; // the first figure whose product with 100 needs more than 32 bits
  RESULTAT[5] = std::numeric_limits<std::int32_t>::min();
  const QImage IMAGE = DRAWN();
  // Columns 0 to 500 and rows 0 to 550, both ends included.
  ASSERT_EQ(IMAGE.size(), QSize(501, 551));
  // The bar is cut off at row 0, the top edge of the view.
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(100, 0, 120, 250), BLUE));
  EXPECT_TRUE(EXACTLY(IMAGE, BRect(300, 0, 320, 370), BLUE));
  // It hangs from the baseline to the view's bottom edge; the captions of its group, drawn
  // again after it, cover its top rows.
  EXPECT_TRUE(FILLED(IMAGE, BRect(100, 506, 120, 550), BLUE));
  // FILLED does not look at the surroundings, so the bar's width is checked here, on the bottom
  // row.
  EXPECT_NE(IMAGE.pixelColor(99, 550), BLUE);
  EXPECT_NE(IMAGE.pixelColor(121, 550), BLUE);
}

} // namespace
