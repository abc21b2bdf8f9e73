// The look: one palette and font for every control, and a window with every control, as the main
// window of the application sets them out, whose labels fit their frames.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <string>

#include "Box.h"
#include "Button.h"
#include "ControlsTest.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"

using controlstest::ControlsTest;
using controlstest::RecordingWindow;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

constexpr uint32 kNavigable = B_WILL_DRAW | B_NAVIGABLE;
// Views with these flags keep their distance from the left and top edges when the parent is
// resized.
constexpr uint32 kLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

// For radio buttons and push buttons the room is the full frame width, counted with inclusive
// edges: 12 to 165 gives 165 - 12 + 1 = 154. A caption followed by a field has less room than its
// frame.
struct LabelCase {
  const char* text;
  BRect frame;
  float room;  // how far the text may reach from the frame's left edge
};

// The second caption's frame runs to 209, under the field that starts at 192, so its limit is 192
// - 16 = 176 pixels and not the 194 of the frame.
const LabelCase kStrings[] = {
    {"KORvanis GUI", BRect(8, 8, 112, 21), 105},
    // Each caption must end before its field, at 192 in the box.
    {"Gbytes per pass (defaut is 4) -g :", BRect(16, 198, 209, 211), 192 - 16},
    {"Mbytes per array (default is 16) -m :", BRect(16, 222, 197, 235), 192 - 16},
};

const LabelCase kRadios[] = {
    {"1 -- INTmark (writing) ", BRect(12, 18, 165, 35), 154},
    {"2 -- INTmark (reading)", BRect(12, 42, 141, 59), 130},
    {"3 -- INTmem", BRect(12, 66, 125, 83), 114},
    {"4 -- FLOATmark (writing)", BRect(12, 90, 165, 107), 154},
    {"5 -- FLOATmark (reading)", BRect(12, 114, 149, 131), 138},
    {"6 -- FLOATmem", BRect(12, 138, 125, 155), 114},
};

// The order matters: the index picks the button's name and its message code in SetUp(), and the
// text check walks the same table.
const LabelCase kButtons[] = {
    {"Quit", BRect(312, 568, 385, 593), 74},
    {"Launch", BRect(8, 568, 83, 593), 76},
    {"About", BRect(210, 568, 283, 593), 74},
    {"Complet test", BRect(110, 568, 193, 593), 84},
};

// The main window's views, built the way the application builds them.
class LookTest : public ControlsTest {
 protected:
  // Calls the setup of AppTest and not that of ControlsTest, because the window and background
  // made here have their own sizes. The tests still reach both through the inherited fWindow and
  // fBackground.
  void SetUp() override {
    kittest::AppTest::SetUp();
    // The frame is 783 - 382 + 1 = 402 pixels wide and 720 - 122 + 1 = 599 high, the size the
    // picture test expects.
    fWindow = new RecordingWindow(BRect(382, 122, 783, 720));
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    // The background is 633 pixels high, taller than the window, so its lower part is cut off.
    fBackground = new BView(BRect(0, 0, 401, 632), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
    fBackground->SetViewColor(panel);
    fWindow->AddChild(fBackground);

    Coloured(new BStringView(kStrings[0].frame, "Label1", kStrings[0].text, kLeftTop, kNavigable), fBackground);
    BBox* parameters =
        Boxed(new BBox(BRect(8, 32, 385, 281), "GroupBox1", kLeftTop, kNavigable), " Parameters ", fBackground);
    Coloured(new BStringView(kStrings[1].frame, "LABEL2", kStrings[1].text, kLeftTop, kNavigable), parameters);
    Coloured(new BStringView(kStrings[2].frame, "LABEL3", kStrings[2].text, kLeftTop, kNavigable), parameters);
    // The label is a single space and Field() sets the divider to 0, so the edit field takes the
    // whole 74 by 22 frame.
    fEdit[0] =
        Field(new BTextControl(BRect(192, 192, 265, 213), "EDIT1", " ", "4", new BMessage(79000)), parameters);
    fEdit[1] =
        Field(new BTextControl(BRect(192, 216, 265, 237), "EDIT2", " ", "16", new BMessage(79001)), parameters);
    BBox* benchmark =
        Boxed(new BBox(BRect(16, 24, 353, 185), "GROUPBOX2", kLeftTop, kNavigable), " Benchmark ", parameters);
    // The six buttons share one parent, which makes them one group, and their codes run from 79002
    // to 79007.
    for (int i = 0; i < 6; ++i) {
      const std::string name = "RADIOBUTTON" + std::to_string(i + 1);
      fRadio[i] = Coloured(
          new BRadioButton(kRadios[i].frame, name.c_str(), kRadios[i].text, new BMessage(79002 + i)), benchmark);
    }
    BBox* results =
        Boxed(new BBox(BRect(8, 288, 385, 561), "GroupBox3", kLeftTop, kNavigable), " Results ", fBackground);
    // The text rectangle is 501 pixels wide against 354 for the view, so long lines can run past
    // the visible edge before they wrap.
    fMemo = new BTextView(BRect(8, 16, 361, 257), "MEMO1", BRect(0, 0, 500, 257), B_FOLLOW_ALL,
                          B_WILL_DRAW | B_PULSE_NEEDED | B_FULL_UPDATE_ON_RESIZE);
    // The scroll view takes the text view as its target, so the text view is not added to the box
    // itself.
    results->AddChild(new BScrollView("MEMO1_scroll", fMemo, B_FOLLOW_ALL,
                                      B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, true, true, B_PLAIN_BORDER));
    const char* names[] = {"Button1", "Button2", "Button3", "Button4"};
    for (int i = 0; i < 4; ++i)
      fButton[i] = Coloured(new BButton(kButtons[i].frame, names[i], kButtons[i].text, new BMessage(79009 + i)),
                            fBackground);

    // Done once the radio buttons are in their box, so the group starts with its first choice on.
    fRadio[0]->SetValue(B_CONTROL_ON);
    fMemo->SetStylable(false);
    fMemo->SetWordWrap(true);
    fMemo->MakeSelectable(true);
    fMemo->SetText("", nullptr);
    fMemo->MakeFocus();
  }

  // Sets the panel colour before attaching the view, then hands back the same pointer with its own
  // type, so creation, colouring and storing fit in one expression.
  template <class V>
  V* Coloured(V* view, BView* parent) {
    view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    parent->AddChild(view);
    return view;
  }

  // The label and border are set before the box joins its parent, so it is attached in its final
  // form.
  BBox* Boxed(BBox* box, const char* label, BView* parent) {
    box->SetLabel(label);
    box->SetBorder(B_FANCY_BORDER);
    return Coloured(box, parent);
  }

  // A divider of 0 leaves no room for the label and starts the field at the control's left edge.
  BTextControl* Field(BTextControl* control, BView* parent) {
    control->SetDivider(0);
    return Coloured(control, parent);
  }

  BTextControl* fEdit[2];
  BRadioButton* fRadio[6];
  BButton* fButton[4];
  BTextView* fMemo;
};

}  // namespace

TEST_F(LookTest, OnePaletteAndOneFontForEveryControl) {
  const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(panel.red, panel.green, panel.blue));
  // QFontInfo describes the font actually in use, so a missing family that was silently replaced
  // by another fails here.
  EXPECT_TRUE(QFontInfo(QApplication::font()).family().startsWith("Nimbus Sans"))
      << QFontInfo(QApplication::font()).family().toStdString();
  // The search is recursive, so helper widgets inside a control, such as the line edit of a text
  // control, are held to the same font.
  for (QWidget* widget : WidgetOf(fWindow)->findChildren<QWidget*>()) {
    // Qt sets this attribute when a widget is given a font of its own. Checking it catches an
    // explicit font even if it happens to equal the application's.
    EXPECT_FALSE(widget->testAttribute(Qt::WA_SetFont)) << widget->metaObject()->className();
    EXPECT_EQ(widget->font(), QApplication::font()) << widget->metaObject()->className();
  }
}

TEST_F(LookTest, EveryLabelFitsItsFrame) {
  const QFontMetrics metrics(QApplication::font());
  for (const LabelCase& c : kStrings) {
    EXPECT_LE(metrics.horizontalAdvance(c.text), c.room) << c.text;
    // IntegerHeight() is bottom minus top, so one is added to get pixels: 198 to 211 gives 13 + 1
    // = 14.
    EXPECT_LE(metrics.height(), c.frame.IntegerHeight() + 1) << c.text;
  }
  const QStyle* style = QApplication::style();
  const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
  const int spacing = style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
  for (const LabelCase& c : kRadios) {
    // The text starts after the round indicator and the gap beside it, so both use up part of the
    // room.
    EXPECT_LE(indicator + spacing + metrics.horizontalAdvance(c.text), c.room) << c.text;
    // The taller of indicator and text decides the height needed, and it must fit the 18 pixels of
    // a radio button's frame.
    EXPECT_LE(std::max(indicator, metrics.height()), c.frame.IntegerHeight() + 1) << c.text;
  }
  for (int i = 0; i < 4; ++i) {
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin);
    // The margin counts twice, once on either side of the text. "Quit" therefore has 74 pixels
    // less two margins.
    EXPECT_LE(metrics.horizontalAdvance(kButtons[i].text) + 2 * margin, kButtons[i].room) << kButtons[i].text;
  }
  // The fields show their numbers whole.
  for (BTextControl* edit : fEdit) {
    QLineEdit* field = WidgetOf(edit)->findChild<QLineEdit*>();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The frame is drawn above and below the text, so it is counted twice against the field's 22
    // pixels.
    EXPECT_LE(metrics.height() + 2 * frame, field->height()) << edit->Name();
    EXPECT_EQ(field->geometry(), QRect(0, 0, 74, 22)) << edit->Name();
  }
}

TEST_F(LookTest, AWindowWithEveryControl) {
  fWindow->Show();
  // The window has to be active before the picture is taken, since focus marks depend on it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(fWindow)));
  fMemo->SetText(
      "Running test 1 -- INTmark (writing), please wait...\n"
      "Block size 1 KB : 24512.34 MB/s\nBlock size 2 KB : 25031.87 MB/s\n"
      "A long line of the benchmark's output runs on past the view's right edge and wraps only at "
      "the text rectangle, which is wider than the view.\n");
  // Moves the focus off the text view, which received it in SetUp(), and into the first field.
  fEdit[0]->MakeFocus();
  const QImage image = WidgetOf(fWindow)->grab().toImage();
  EXPECT_EQ(image.size(), QSize(402, 599));
  // Around the controls the panel shows through, in the panel's own grey.
  const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
  const QRgb grey = qRgb(panel.red, panel.green, panel.blue);
  for (int i = 0; i < 6; ++i) {
    // The bottom right pixel of a radio button belongs to the button but lies clear of its
    // indicator, so it shows the button's own background.
    const QPoint corner = WidgetOf(fRadio[i])->mapTo(WidgetOf(fWindow), WidgetOf(fRadio[i])->rect().bottomRight());
    EXPECT_EQ(image.pixel(corner), grey) << kRadios[i].text;
  }
  const QPoint buttonCorner = WidgetOf(fButton[0])->mapTo(WidgetOf(fWindow), QPoint(0, 0));
  EXPECT_NE(image.pixel(buttonCorner), grey);  // the button's outline
  // One pixel up and left of the first button, at 311, 567 in the window, the panel must already
  // show.
  EXPECT_EQ(image.pixel(buttonCorner - QPoint(1, 1)), grey);
  // The picture is written to the artefact directory, and a failure to save it fails the test.
  const std::string path = std::string(KIT_ARTEFACT_DIR) + "/controls_window.png";
  EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
}
