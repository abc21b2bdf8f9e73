/*
 * Drives a BTextView inside a BScrollView through the kit's calls and through simulated Qt input,
 * then compares what the kit reports with what the underlying QTextEdit shows. The fixture builds
 * both views anew for each test; most tests then show the window, set a text, act on it and check
 * the result. Qt may still be laying text out after SetText, so checks that depend on a finished
 * layout sit behind WaitFor. Positions and lengths on the kit side count bytes, and pixel sizes
 * follow from rectangles whose edges are both inclusive.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWheelEvent>
#include <string>

#include "ControlsTest.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextView.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

// The casts are unchecked: they hold only for a text view backed by a QTextEdit and a scroll bar
// backed by a QScrollBar.
QTextEdit* EditOf(BTextView* view) { return static_cast<QTextEdit*>(WidgetOf(view)); }
QScrollBar* BarOf(BScrollBar* bar) { return static_cast<QScrollBar*>(WidgetOf(bar)); }

// The widest line of the laid-out text, in pixels.
int WidestLine(QTextEdit* edit) {
  qreal widest = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    // naturalTextWidth is the part of the line the text occupies, not the width it was given to
    // wrap in, so a short line doesn't count as full width.
    for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
  }
  return static_cast<int>(widest);
}

// Counts lines as laid out, not paragraphs: a text without a newline is one block, yet gives
// several lines once it wraps.
int LineCount(QTextEdit* edit) {
  int lines = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout()->lineCount();
  return lines;
}

// Gives "word0 word1 " and so on, with spaces to wrap at and no newline, so the text is one block
// and is one line when wrapping is off.
std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "word" + std::to_string(i) + " ";
  return text;
}

// The results area of the main window: a text view whose text rectangle is wider than the view,
// in a scroll view with both bars and a plain border.
class TextViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The view is 361 - 8 + 1 = 354 pixels wide and the text rectangle 500 - 0 + 1 = 501, which
    // leaves 147 pixels to scroll sideways.
    fMemo = new BTextView(BRect(8, 16, 361, 257), "MEMO1", BRect(0, 0, 500, 257), B_FOLLOW_ALL,
                          B_WILL_DRAW | B_PULSE_NEEDED | B_FULL_UPDATE_ON_RESIZE);
    fScroll = Add(new BScrollView("MEMO1_scroll", fMemo, B_FOLLOW_ALL,
                                  B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, true, true, B_PLAIN_BORDER));
    fMemo->SetStylable(false);
    fMemo->SetWordWrap(true);
    fMemo->MakeSelectable(true);
    fMemo->SetText("", nullptr);
    // The typing test asserts this focus before it sends keys.
    fMemo->MakeFocus();
  }

  BTextView* fMemo;
  BScrollView* fScroll;
};

}  // namespace

TEST_F(TextViewTest, SetTextReplacesEverything) {
  fMemo->SetText("first text\nwith two lines");
  fMemo->SetText("second");
  EXPECT_STREQ(fMemo->Text(), "second");
  EXPECT_EQ(fMemo->TextLength(), 6);
  // One byte each for d and j and two for each accented letter make 6, though there are 4
  // characters. "second" has 6 bytes too, so only the text comparison shows that it was replaced.
  fMemo->SetText("d\xc3\xa9j\xc3\xa0");  // lengths count bytes
  EXPECT_EQ(fMemo->TextLength(), 6);
  EXPECT_STREQ(fMemo->Text(), "d\xc3\xa9j\xc3\xa0");
  fMemo->SetText(nullptr);
  EXPECT_STREQ(fMemo->Text(), "");
}

TEST_F(TextViewTest, LinesWrapAtTheTextRectangleAndTheHorizontalBarFollows) {
  ShowWindow();
  QTextEdit* edit = EditOf(fMemo);
  fMemo->SetText(Words(200).c_str());
  // The widths below are read from laid-out lines, so wrapping must have happened first.
  ASSERT_TRUE(WaitFor([&] { return LineCount(edit) > 1; }));
  EXPECT_GT(WidestLine(edit), 400);  // wider than the view, 354 pixels
  EXPECT_LE(WidestLine(edit), 501);
  BScrollBar* horizontal = fScroll->ScrollBar(B_HORIZONTAL);
  float min = -1, max = -1;
  horizontal->GetRange(&min, &max);
  EXPECT_EQ(min, 0);
  // 147: at that value the right edge of the text rectangle meets the right edge of the view.
  EXPECT_EQ(max, 501 - 354);
  EXPECT_TRUE(BarOf(horizontal)->isEnabled());

  // 100 lies inside the range of 0 to 147, so the value must reach the edit unchanged.
  horizontal->SetValue(100);
  EXPECT_EQ(edit->horizontalScrollBar()->value(), 100);

  fMemo->SetWordWrap(false);
  ASSERT_TRUE(WaitFor([&] { return LineCount(edit) == 1; }));
  horizontal->GetRange(&min, &max);
  // The 200 words are 1490 characters on one line, so the range is now set by the text and no
  // longer by the text rectangle.
  EXPECT_GT(max, 1000);
  EXPECT_FALSE(fMemo->DoesWordWrap());
}

// A tab advances to the next stop 28 pixels on, so the report's tabbed columns stay in the view.
TEST_F(TextViewTest, TabsStopEveryTwentyEightPixelsUnlessSet) {
  ShowWindow();
  QTextEdit* edit = EditOf(fMemo);
  fMemo->SetText("\tx");
  const auto xOfSecond = [&] {
    QTextCursor cursor(edit->document());
    // Position 1 lies between the tab and the x, so the cursor there stands at the tab stop.
    // cursorRect is relative to the viewport; adding the scroll value turns it into a position in
    // the text.
    cursor.setPosition(1);
    return edit->cursorRect(cursor).center().x() + edit->horizontalScrollBar()->value();
  };
  EXPECT_FLOAT_EQ(fMemo->TabWidth(), 28);
  EXPECT_NEAR(xOfSecond(), 28, 2);
  // The text isn't set again, so the new width must also move text that is already there.
  fMemo->SetTabWidth(40);
  EXPECT_FLOAT_EQ(fMemo->TabWidth(), 40);
  EXPECT_NEAR(xOfSecond(), 40, 2);
}

TEST_F(TextViewTest, ShortTextLeavesTheVerticalBarNothingToScroll) {
  ShowWindow();
  fMemo->SetText("one line");
  BScrollBar* vertical = fScroll->ScrollBar(B_VERTICAL);
  float min = -1, max = -1;
  vertical->GetRange(&min, &max);
  EXPECT_EQ(max, 0);
  EXPECT_FALSE(BarOf(vertical)->isEnabled());
}

TEST_F(TextViewTest, TheBarsAndTheWheelScrollTheText) {
  ShowWindow();
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  fMemo->SetText(text.c_str());
  QTextEdit* edit = EditOf(fMemo);
  BScrollBar* vertical = fScroll->ScrollBar(B_VERTICAL);
  // The range grows with the layout. It must exceed 1000 before 300 can be set with room left for
  // the arrow and the wheel to scroll further.
  ASSERT_TRUE(WaitFor([&] {
    float min, max;
    vertical->GetRange(&min, &max);
    return max > 1000;
  }));
  EXPECT_EQ(BarOf(vertical)->pageStep(), edit->viewport()->height());

  vertical->SetValue(300);
  EXPECT_EQ(edit->verticalScrollBar()->value(), 300);
  QTest::mouseClick(BarOf(vertical), Qt::LeftButton, Qt::NoModifier,
                    QPoint(7, BarOf(vertical)->height() - 5));  // the arrow at the bottom
  EXPECT_GT(vertical->Value(), 300);

  const float before = vertical->Value();
  // An angle of -120 is one notch of a common wheel, turned towards the user, which scrolls down.
  // The event goes to the viewport, where a Qt scroll area receives its wheel events.
  QWheelEvent wheel(QPointF(50, 50), edit->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(edit->viewport(), &wheel);
  EXPECT_GT(vertical->Value(), before);
  EXPECT_EQ(edit->verticalScrollBar()->value(), static_cast<int>(vertical->Value()));
}

TEST_F(TextViewTest, SelectionWithTheMouseAndTheKeyboard) {
  ShowWindow();
  fMemo->SetText("alpha beta\ngamma");
  QTextEdit* edit = EditOf(fMemo);
  QWidget* paper = edit->viewport();
  // The rectangle of a cursor at the start of the document gives the height of the first line, so
  // the drag stays on that line whatever the font.
  const QRect first = edit->cursorRect(QTextCursor(edit->document()));
  QTest::mousePress(paper, Qt::LeftButton, Qt::NoModifier, QPoint(1, first.center().y()));
  // One pixel past the width of "alpha" is closest to the boundary after its last letter, so the
  // selection ends at 5 and leaves out the space.
  QTest::mouseMove(paper, QPoint(edit->fontMetrics().horizontalAdvance("alpha") + 1, first.center().y()));
  QTest::mouseRelease(paper, Qt::LeftButton, Qt::NoModifier,
                      QPoint(edit->fontMetrics().horizontalAdvance("alpha") + 1, first.center().y()));
  int32 start = -1, finish = -1;
  fMemo->GetSelection(&start, &finish);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(finish, 5);

  // Cleared so that text left by an earlier copy can't satisfy the check.
  QApplication::clipboard()->clear();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("alpha beta\ngamma"));
  fMemo->GetSelection(&start, &finish);
  EXPECT_EQ(finish - start, fMemo->TextLength());

  // The end offset is exclusive: "alpha " fills bytes 0 to 5, and "beta" fills 6 to 9.
  fMemo->Select(6, 10);
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("beta"));
}

TEST_F(TextViewTest, NotSelectableMeansNoSelection) {
  ShowWindow();
  fMemo->SetText("alpha");
  fMemo->MakeEditable(false);
  fMemo->MakeSelectable(false);
  EXPECT_FALSE(fMemo->IsSelectable());
  QTest::keyClick(EditOf(fMemo), Qt::Key_A, Qt::ControlModifier);
  // Asks Qt's own cursor, so a selection the kit merely failed to report would still be found.
  EXPECT_FALSE(EditOf(fMemo)->textCursor().hasSelection());
}

TEST_F(TextViewTest, EditableUnlessMadeOtherwise) {
  ShowWindow();
  EXPECT_TRUE(fMemo->IsEditable());
  ASSERT_TRUE(fMemo->IsFocus());
  QTest::keyClicks(EditOf(fMemo), "typed");
  EXPECT_STREQ(fMemo->Text(), "typed");
  fMemo->MakeEditable(false);
  QTest::keyClicks(EditOf(fMemo), "more");
  EXPECT_STREQ(fMemo->Text(), "typed");
}

TEST_F(TextViewTest, AStyledPasteArrivesAsPlainText) {
  ShowWindow();
  // The clipboard takes ownership of the mime data, so the test must not delete it. It offers both
  // forms, so the view has a styled one it could wrongly choose.
  auto* mime = new QMimeData;
  mime->setHtml("<b>bold</b> text");
  mime->setText("bold text");
  QApplication::clipboard()->setMimeData(mime);
  QTest::keyClick(EditOf(fMemo), Qt::Key_V, Qt::ControlModifier);
  EXPECT_STREQ(fMemo->Text(), "bold text");
  // 700 is the CSS weight for bold; equal plain text alone wouldn't show that the style was
  // dropped.
  EXPECT_FALSE(EditOf(fMemo)->document()->toHtml().contains("font-weight:700"));
}

TEST_F(TextViewTest, AMegabyteOfTextFromTheWindowThread) {
  ShowWindow();
  std::string text;
  // The size is tested before each append, so the text ends on a whole line, a little over
  // 1,048,576 bytes and about 15,000 lines.
  for (int i = 0; text.size() < (1u << 20); ++i)
    text += "Block size " + std::to_string(i) + " KB : 12345.67 MB/s, a line of the benchmark's output\n";
  // The checks that follow count on the lambda having run by the time RunInHandler returns.
  fWindow->RunInHandler([&] { fMemo->SetText(text.c_str()); });
  EXPECT_EQ(static_cast<size_t>(fMemo->TextLength()), text.size());
  EXPECT_EQ(std::string(fMemo->Text()), text);

  // The window goes on: it scrolls to the end and still handles messages.
  BScrollBar* vertical = fScroll->ScrollBar(B_VERTICAL);
  // The maximum is read and set again on each try, because it grows while Qt lays out the long
  // text; a value set once could stop short of the end. The height condition keeps a partly
  // laid-out document from passing.
  ASSERT_TRUE(WaitFor([&] {
    float min, max;
    vertical->GetRange(&min, &max);
    vertical->SetValue(max);
    return max > 0 && EditOf(fMemo)->verticalScrollBar()->value() == max &&
           EditOf(fMemo)->document()->documentLayout()->documentSize().height() > 100000;
  }));
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());
  // Replaces the long text while the view is scrolled to its end.
  fWindow->RunInHandler([&] { fMemo->SetText("short"); });
  EXPECT_STREQ(fMemo->Text(), "short");
}
