// The main window as the user sees it: the kit's one font on every control, every text whole inside
// its frame and clear of the view beside it, the panel grey around the controls.
#include "form1_fixture.h"

#include "Button.h"
#include "RadioButton.h"
#include "StringView.h"
#include "TextControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace {

QColor PANEL()
{
  const rgb_color C = ui_color(B_PANEL_BACKGROUND_COLOR);
  return QColor(C.red, C.green, C.blue);
}

// Walks the tree depth first and appends VIEW ahead of its children, so a parent stands before all
// it holds. ALL is added to, not emptied first.
void COLLECT(BView *VIEW, std::vector<BView *> &ALL)
{
  ALL.push_back(VIEW);
  for (int32 I = 0; I < VIEW->CountChildren(); ++I)
    COLLECT(VIEW->ChildAt(I), ALL);
}

// How far from its frame's left edge a view's text may reach: to the frame's right edge, or to the
// left edge of a sibling that starts further right on the same rows, whichever comes first.
float ROOM(BView *VIEW)
{
  // VIEW must have a parent, since its siblings are looked up there.
  const BRect FRAME = VIEW->Frame();
  // A frame's right edge is its last pixel, so the first one outside is a step further: a frame
  // from 10 to 19 gives 20 - 10 = 10 pixels of room.
  float RIGHT = FRAME.right + 1;
  BView *PARENT = VIEW->Parent();
  for (int32 I = 0; I < PARENT->CountChildren(); ++I) {
    const BRect OTHER = PARENT->ChildAt(I)->Frame();
    // The strict comparison on the left edge also leaves out VIEW itself. For a frame from 10 to
    // 109, a sibling starting at 90 on a shared row cuts the room from 100 to 80.
    if (OTHER.left > FRAME.left && OTHER.top <= FRAME.bottom && OTHER.bottom >= FRAME.top)
      RIGHT = std::min(RIGHT, OTHER.left);
  }
  return RIGHT - FRAME.left;
}

class TForm1Look : public ::testing::Test {
protected:
  // Built as start-up builds it, and shown.
  void SetUp() override
  {
    FORM = new TForm1("KorVanis Front-end", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE,
                      B_CURRENT_WORKSPACE);
    FORM->Show();
    // A failure here skips the test's body, but TearDown still runs and closes the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WIDGET_OF(FORM->AVIEW)->window()));
    COLLECT(FORM->AVIEW, VIEWS);
  }
  void TearDown() override { QUIT_AND_WAIT(FORM, FORM->AVIEW); }

  TForm1 *FORM = nullptr;
  std::vector<BView *> VIEWS;
};

TEST_F(TForm1Look, TheResultsAreaHasTheKeyboard)
{
  // Qt gives the keyboard only to a widget of the active window, so the focus is checked after
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WIDGET_OF(FORM->AVIEW)->window()));
  EXPECT_EQ(FORM->CurrentFocus(), FORM->MEMO1);
  EXPECT_TRUE(FORM->MEMO1->IsFocus());
}

TEST_F(TForm1Look, EveryControlTakesTheApplicationsOneFont)
{
  // The search goes down through all levels, so it also reaches widgets that a control keeps
  // inside its own.
  for (QWidget *WIDGET : WIDGET_OF(FORM->AVIEW)->findChildren<QWidget *>()) {
    // Qt sets this attribute when a widget is given a font of its own, so even a copy of the
    // application's font fails here.
    EXPECT_FALSE(WIDGET->testAttribute(Qt::WA_SetFont)) << WIDGET->metaObject()->className();
    EXPECT_EQ(WIDGET->font(), QApplication::font()) << WIDGET->metaObject()->className();
  }
}

TEST_F(TForm1Look, EveryTextFitsItsFrameAndStopsShortOfTheViewBesideIt)
{
  const QFontMetrics METRICS(QApplication::font());
  const QStyle *STYLE = QApplication::style();
  // Sizes come from the running style, so the sums below follow whatever it really draws.
  const int INDICATOR = STYLE->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
  const int SPACING = STYLE->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
  const int MARGIN = STYLE->pixelMetric(QStyle::PM_ButtonMargin);
  const int FIELD_FRAME = STYLE->pixelMetric(QStyle::PM_DefaultFrameWidth);
  for (BView *VIEW : VIEWS) {
    SCOPED_TRACE(VIEW->Name());
    // Both edges belong to the frame: from 270 to 290 is a height of 20 but 21 rows of pixels.
    const int HEIGHT = VIEW->Frame().IntegerHeight() + 1;
    if (auto *STRING = dynamic_cast<BStringView *>(VIEW)) {
      EXPECT_LE(METRICS.horizontalAdvance(STRING->Text()), ROOM(VIEW));
      EXPECT_LE(METRICS.height(), HEIGHT);
    } else if (auto *RADIO = dynamic_cast<BRadioButton *>(VIEW)) {
      EXPECT_LE(INDICATOR + SPACING + METRICS.horizontalAdvance(RADIO->Label()), ROOM(VIEW));
      EXPECT_LE(std::max(INDICATOR, METRICS.height()), HEIGHT);
    } else if (auto *BUTTON = dynamic_cast<BButton *>(VIEW)) {
      EXPECT_LE(METRICS.horizontalAdvance(BUTTON->Label()) + 2 * MARGIN, ROOM(VIEW));
    } else if (auto *FIELD = dynamic_cast<BTextControl *>(VIEW)) {
      // The field fills the control, its number shown whole.
      const QLineEdit *EDIT = WIDGET_OF(FIELD)->findChild<QLineEdit *>();
      // The lines below use EDIT, so a missing field ends the test here.
      ASSERT_NE(EDIT, nullptr);
      EXPECT_EQ(EDIT->geometry(), QRect(0, 0, VIEW->Frame().IntegerWidth() + 1, HEIGHT));
      EXPECT_LE(METRICS.height() + 2 * FIELD_FRAME, EDIT->height());
      EXPECT_LE(METRICS.horizontalAdvance(FIELD->Text()) + 2 * FIELD_FRAME, EDIT->width());
    }
  }
}

TEST_F(TForm1Look, ThePanelShowsAroundTheControls)
{
  QWidget *WINDOW = WIDGET_OF(FORM->AVIEW)->window();
  const QImage IMAGE = WINDOW->grab().toImage();
  // The checks below use window coordinates as image coordinates, which needs one image pixel for
  // each widget pixel.
  EXPECT_EQ(IMAGE.size(), QSize(402, 599));
  const QRgb GREY = PANEL().rgb();
  for (BRadioButton *RADIO : {FORM->RADIOBUTTON1, FORM->RADIOBUTTON2, FORM->RADIOBUTTON3, FORM->RADIOBUTTON4,
                              FORM->RADIOBUTTON5, FORM->RADIOBUTTON6}) {
    // QRect's bottom right is its last pixel inside, so this still lies on the radio button's own
    // widget.
    const QPoint CORNER = WIDGET_OF(RADIO)->mapTo(WINDOW, WIDGET_OF(RADIO)->rect().bottomRight());
    EXPECT_EQ(IMAGE.pixel(CORNER), GREY) << RADIO->Name();
  }
  for (BButton *BUTTON : {FORM->BUTTON1, FORM->BUTTON2, FORM->BUTTON3, FORM->BUTTON4}) {
    const QPoint CORNER = WIDGET_OF(BUTTON)->mapTo(WINDOW, QPoint(0, 0));
    EXPECT_NE(IMAGE.pixel(CORNER), GREY) << BUTTON->Name() << ": its outline";
    // One step out diagonally is panel again; with the check above, this pins the button's corner
    // to the exact pixel.
    EXPECT_EQ(IMAGE.pixel(CORNER - QPoint(1, 1)), GREY) << BUTTON->Name();
  }
  const std::string PATH = std::string(KORVANIS_ARTEFACT_DIR) + "/main_window.png";
  // The pixel checks above don't stop the test when they fail, so the picture is saved for a look
  // in that case too.
  EXPECT_TRUE(IMAGE.save(QString::fromStdString(PATH))) << PATH;
}

} // namespace
