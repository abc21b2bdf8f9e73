// The About window: opened from the main window, hidden by Ok, and what it draws.
#include "form1_fixture.h"

#include "about_texts.h"
#include "test_catalogue.h"

#include "InterfaceDefs.h"

#include <QImage>
#include <QPainter>

namespace {

using TAboutCommand = TShownForm1;

// Gives left, top, right, bottom as one string, so a failed comparison shows the whole frame.
// Whole numbers print without a decimal point, as in "0, 0, 300, 300".
std::string FRAME_TEXT(BRect R)
{
  std::ostringstream OUT;
  OUT << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom;
  return OUT.str();
}

TEST_F(TAboutCommand, AboutTwiceGivesOneWindowWhichOkHides)
{
  // The count is also the index of the next window to be added: with one window open, the new one
  // is at index 1. In the wait below, the count is compared first, so WindowAt is used only once
  // that window exists.
  const int32 BEFORE = be_app->CountWindows();
  CLICK(FORM->BUTTON3);
  ASSERT_TRUE(WAIT_UNTIL([&] { return be_app->CountWindows() == BEFORE + 1 && !be_app->WindowAt(BEFORE)->IsHidden(); }));
  BWindow *SHOWN = be_app->WindowAt(BEFORE);
  EXPECT_EQ(SHOWN, ABOUT);
  EXPECT_STREQ(SHOWN->Title(), "About...");
  EXPECT_EQ(FRAME_TEXT(SHOWN->Frame()), "200, 100, 500, 400");
  EXPECT_EQ(SHOWN->Type(), B_MODAL_WINDOW);
  EXPECT_EQ(SHOWN->Flags(), 0x00100002u);

  // Ok hides the window without destroying it, so ABOUT stays valid for the second press of the
  // main window's button.
  CLICK(ABOUT->BUTTON2);
  ASSERT_TRUE(WAIT_UNTIL([&] { return ABOUT->IsHidden(); }));
  CLICK(FORM->BUTTON3);
  ASSERT_TRUE(WAIT_UNTIL([&] { return !ABOUT->IsHidden(); }));
  EXPECT_EQ(be_app->CountWindows(), BEFORE + 1);
  EXPECT_EQ(be_app->WindowAt(BEFORE), SHOWN);
}

// An About window of its own, in a working directory that may hold the pictures.
class TAboutWindow : public ::testing::Test {
protected:
  // The working directory is changed before the window is built and stays changed until the window
  // is gone.
  void SetUp() override
  {
    FORMER_DIR = std::filesystem::current_path();
    std::filesystem::current_path(WORK.PATH);
    WINDOW = new TForm_About();
  }
  void TearDown() override
  {
    // Some tests never show the window. In the kit a window's message loop starts with its first
    // Show, so the quit request needs this call to be read.
    WINDOW->Show();
    QUIT_AND_WAIT(WINDOW, WINDOW->AVIEW);
    std::filesystem::current_path(FORMER_DIR);
  }

  // Works once per directory: copy_file throws if the target exists, so a test that already put a
  // file of the same name there must remove it first.
  void PUT_PICTURES()
  {
    std::filesystem::create_directory(WORK.PATH / "icones");
    for (const char *NAME : {"zentrilo_image1.png", "v3mem.jpeg"})
      std::filesystem::copy_file(std::filesystem::path(KORVANIS_PICTURES_DIR) / NAME, WORK.PATH / "icones" / NAME);
  }

  // Renders the view anew at each call, shown or not, so two calls can be compared before and
  // after a change on disk.
  QImage DRAWN() const { return WIDGET_OF(WINDOW->AVIEW)->grab().toImage(); }

  TScratch WORK{"ui-about"};
  std::filesystem::path FORMER_DIR;
  TForm_About *WINDOW = nullptr;
};

bool IS_DARK(QColor C) { return C.red() < 90 && C.green() < 90 && C.blue() < 90; }

// Some pixel of the text's first letters, just above its baseline, is dark.
bool TEXT_AT(const QImage &IMAGE, int X, int BASELINE)
{
  // Covers the 8 rows above the baseline: for a baseline of 10, rows 2 to 9.
  for (int Y = BASELINE - 8; Y < BASELINE; ++Y)
    for (int DX = 0; DX < 40; ++DX)
      if (IS_DARK(IMAGE.pixelColor(X + DX, Y)))
        return true;
  return false;
}

// A point inside the chip of the mark, clear of its letter, and one inside a chip of the module.
const QPoint IN_THE_MARK(10 + 60, 15 + 20);
// Its blue is 0x8c, or 140, above the limit of 90 in IS_DARK, so the mark can't pass for dark
// text.
const QColor MARK_BLUE(0x3a, 0x3a, 0x8c);
const QPoint IN_THE_MODULE(80 + 20, 130 + 40);

void EXPECT_THE_FIVE_TEXTS(const QImage &IMAGE)
{
  for (const auto &[X, BASELINE] : std::vector<std::pair<int, int>>{{10, 10}, {80, 120}, {10, 240}, {10, 260}, {10, 280}})
    EXPECT_TRUE(TEXT_AT(IMAGE, X, BASELINE)) << "no text at " << X << ", " << BASELINE;
}

TEST_F(TAboutWindow, ViewsAreWhereTheyBelong)
{
  // Must hold before ChildAt(0) is compared, so it ends the test on failure.
  ASSERT_EQ(WINDOW->CountChildren(), 1);
  EXPECT_EQ(WINDOW->ChildAt(0), WINDOW->AVIEW);
  EXPECT_STREQ(WINDOW->AVIEW->Name(), "aView");
  EXPECT_EQ(FRAME_TEXT(WINDOW->AVIEW->Frame()), "0, 0, 300, 300");
  EXPECT_EQ(WINDOW->AVIEW->ResizingMode(), B_FOLLOW_ALL);
  EXPECT_EQ(WINDOW->AVIEW->Flags(), B_WILL_DRAW);

  ASSERT_EQ(WINDOW->AVIEW->CountChildren(), 1);
  EXPECT_EQ(WINDOW->AVIEW->ChildAt(0), WINDOW->BUTTON2);
  EXPECT_STREQ(WINDOW->BUTTON2->Name(), "Button2");
  EXPECT_STREQ(WINDOW->BUTTON2->Label(), "Ok");
  EXPECT_EQ(WINDOW->BUTTON2->Command(), 80001u);
  EXPECT_EQ(FRAME_TEXT(WINDOW->BUTTON2->Frame()), "240, 270, 290, 290");
  EXPECT_EQ(WINDOW->BUTTON2->ResizingMode(), B_FOLLOW_LEFT | B_FOLLOW_TOP);
  EXPECT_EQ(WINDOW->BUTTON2->Flags(), B_WILL_DRAW | B_NAVIGABLE);
  EXPECT_TRUE(WINDOW->BUTTON2->ViewColor() == ui_color(B_PANEL_BACKGROUND_COLOR));
}

TEST_F(TAboutWindow, DrawsTheTextsAndBothPictures)
{
  PUT_PICTURES();
  const QImage IMAGE = DRAWN();
  EXPECT_THE_FIVE_TEXTS(IMAGE);
  EXPECT_EQ(IMAGE.pixelColor(IN_THE_MARK), MARK_BLUE);
  EXPECT_TRUE(IS_DARK(IMAGE.pixelColor(IN_THE_MODULE)));
}

TEST_F(TAboutWindow, MissingPicturesAreNotDrawnAndTheTextsStay)
{
  const QImage IMAGE = DRAWN();
  EXPECT_THE_FIVE_TEXTS(IMAGE);
  // The point is right of the button, which ends at 290, and above it. Taking the colour from the
  // same image keeps the check free of a fixed background colour.
  const QColor BACKGROUND = IMAGE.pixelColor(295, 200);
  EXPECT_EQ(IMAGE.pixelColor(IN_THE_MARK), BACKGROUND);
  EXPECT_EQ(IMAGE.pixelColor(IN_THE_MODULE), BACKGROUND);
}

// The sixth line, drawn as the same text drawn by hand at its point: the maker, " : ", the page set
// at build time.
TEST_F(TAboutWindow, TheMakersCreditGivesTheProjectsPage)
{
  const QImage IMAGE = DRAWN();
  QImage EXPECTED(IMAGE.size(), IMAGE.format());
  // A new QImage holds undefined pixels, so it is filled before the text is drawn on it.
  EXPECTED.fill(IMAGE.pixelColor(295, 200));
  {
    // The inner block ends the painter before EXPECTED is read.
    QPainter PAINTER(&EXPECTED);
    // The match is pixel for pixel, so font and pen colour are taken from the view itself.
    PAINTER.setFont(WIDGET_OF(WINDOW->AVIEW)->font());
    const rgb_color HIGH = WINDOW->AVIEW->HighColor();
    PAINTER.setPen(QColor(HIGH.red, HIGH.green, HIGH.blue));
    PAINTER.drawText(QPointF(10, 260), QString::fromUtf8("KorVanis project : " KORVANIS_HOMEPAGE));
  }
  // From below the fifth line's descenders to above the seventh line's capitals.
  const QRect LINE(0, 245, 301, 20);
  // Only rows 245 to 264 are compared, as EXPECTED holds none of the other texts.
  EXPECT_EQ(IMAGE.copy(LINE), EXPECTED.copy(LINE));
}

TEST_F(TAboutWindow, AnUnreadablePictureIsSkippedAndPicturesPutInPlaceLaterShow)
{
  std::filesystem::create_directory(WORK.PATH / "icones");
  // The name is right but the content is no image, so the file is found and its decoding fails.
  WRITE_FILE(WORK.PATH / "icones" / "zentrilo_image1.png", "not a picture at all");
  const QImage BEFORE = DRAWN();
  EXPECT_THE_FIVE_TEXTS(BEFORE);
  EXPECT_NE(BEFORE.pixelColor(IN_THE_MARK), MARK_BLUE);

  std::filesystem::remove_all(WORK.PATH / "icones");
  PUT_PICTURES();
  // The same window draws again, so a picture that failed before must not be remembered as
  // missing.
  const QImage AFTER = DRAWN();
  EXPECT_EQ(AFTER.pixelColor(IN_THE_MARK), MARK_BLUE);
  EXPECT_TRUE(IS_DARK(AFTER.pixelColor(IN_THE_MODULE)));
}

TEST_F(TAboutWindow, OpensWithTheFocusOnNoView)
{
  WINDOW->Show();
  // Checked after activation, when a view that takes the focus on opening would have it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WIDGET_OF(WINDOW->AVIEW)->window()));
  EXPECT_EQ(WINDOW->CurrentFocus(), nullptr);
  EXPECT_FALSE(WINDOW->BUTTON2->IsFocus());
}

TEST_F(TAboutWindow, OnlyOkHidesIt)
{
  WINDOW->Show();
  for (uint32 CODE : {80000u, 80002u, 79011u, 79009u})
    WINDOW->PostMessage(CODE);
  // Posted last: messages are handled in order, so once the window is hidden the other codes have
  // been dealt with as well.
  WINDOW->PostMessage(MSG_OK);
  ASSERT_TRUE(WAIT_UNTIL([&] { return WINDOW->IsHidden(); }));
  // Hiding nests: had another code hidden it too, one Show would not bring it back.
  WINDOW->Show();
  EXPECT_FALSE(WINDOW->IsHidden());
}

} // namespace
