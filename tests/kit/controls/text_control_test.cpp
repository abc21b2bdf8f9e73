/*
 * Checks text controls: the split between label and field, when an edit counts as committed, the
 * usual editing keys, and text set by program. Typing goes to the QLineEdit inside the control,
 * and Text() is expected to follow it at once, while a message is sent only on Enter or on leaving
 * the field with changed text. The fixture's handler notes the name field's text at the moment its
 * message arrives, so a test can check both that a commit came and what it carried.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "ControlsTest.h"
#include "TextControl.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

constexpr uint32 kName = 3000;
constexpr uint32 kCity = 3001;

class TextControlTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fName = Add(new BTextControl(BRect(10, 10, 189, 31), "name", "Name", "abc", new BMessage(kName)));
    fCity = Add(new BTextControl(BRect(10, 40, 189, 61), "city", "City", "Paris", new BMessage(kCity)));
    // What the handler reads when the message arrives.
    fWindow->SetHandler([this](BMessage* message) {
      // The city field's messages add no text here, though a test would still see their code in
      // the window's list.
      if (message->what != kName) return;
      // The handler fills the list on the window's thread and Texts() copies it from the test's,
      // so both take the lock.
      std::lock_guard lock(fMutex);
      fTexts.emplace_back(fName->Text());
    });
  }

  // The line edit is a child of the control's widget, and keys, clicks and selection checks must
  // go to it directly.
  QLineEdit* Field(BTextControl* control) { return WidgetOf(control)->findChild<QLineEdit*>(); }

  std::vector<std::string> Texts() {
    std::lock_guard lock(fMutex);
    return fTexts;
  }

  BTextControl* fName;
  BTextControl* fCity;
  std::mutex fMutex;
  std::vector<std::string> fTexts;
};

}  // namespace

TEST_F(TextControlTest, DividerZeroGivesTheWholeFrameToTheField) {
  ShowWindow();
  EXPECT_GT(fName->Divider(), 0);  // a label takes room until told otherwise
  EXPECT_EQ(Field(fName)->geometry().left(), static_cast<int>(fName->Divider()));
  fName->SetDivider(0);
  EXPECT_EQ(fName->Divider(), 0);
  // The frame from 10 to 189 and 10 to 31 is 180 by 22 pixels, and with no divider the field gets
  // all of it.
  EXPECT_EQ(Field(fName)->geometry(), QRect(0, 0, 180, 22));
  EXPECT_FALSE(WidgetOf(fName)->findChild<QLabel*>()->isVisible());
  fCity->SetDivider(50);
  // The divider splits the width: 50 pixels for the label and 180 - 50 = 130 for the field.
  EXPECT_EQ(Field(fCity)->geometry(), QRect(50, 0, 130, 22));
  EXPECT_EQ(WidgetOf(fCity)->findChild<QLabel*>()->geometry(), QRect(0, 0, 50, 22));
}

TEST_F(TextControlTest, EnterCommitsAChangedTextOnce) {
  ShowWindow();
  fName->MakeFocus();
  QLineEdit* field = Field(fName);
  // Puts the cursor behind "abc", so the typed letters are added at the end.
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClicks(field, "de");
  EXPECT_STREQ(fName->Text(), "abcde");
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());  // typing alone commits nothing
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Return);  // unchanged since: nothing more
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  // Three Enter keys give one message, since the first one makes the current text the committed
  // one.
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kName});
  EXPECT_EQ(Texts(), std::vector<std::string>{"abcde"});
}

TEST_F(TextControlTest, LeavingTheFieldCommitsAChangedTextOnly) {
  ShowWindow();
  fName->MakeFocus();
  QTest::keyClick(Field(fName), Qt::Key_Tab);  // leaves it unchanged
  ASSERT_TRUE(fCity->IsFocus());
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());

  QTest::keyClick(Field(fCity), Qt::Key_Backtab);
  ASSERT_TRUE(fName->IsFocus());
  EXPECT_EQ(Field(fName)->selectedText(), QString("abc"));  // reached by the keyboard: all selected
  // End drops the selection first; with all the text selected, Backspace would empty the field
  // instead of removing just the "c".
  QTest::keyClick(Field(fName), Qt::Key_End);
  QTest::keyClick(Field(fName), Qt::Key_Backspace);
  QTest::mouseClick(Field(fCity), Qt::LeftButton);  // leaves it changed
  ASSERT_TRUE(fCity->IsFocus());
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kName});
  EXPECT_EQ(Texts(), std::vector<std::string>{"ab"});
}

TEST_F(TextControlTest, EditingKeysWorkAsOnTheDesktop) {
  ShowWindow();
  fName->SetText("hello world");
  fName->MakeFocus();
  QLineEdit* field = Field(fName);
  // The clipboard is shared and may hold text from elsewhere, so it is emptied before the copy is
  // checked.
  QApplication::clipboard()->clear();

  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(field->selectedText(), QString("hello world"));
  QTest::keyClick(field, Qt::Key_Home);
  // Five steps to the right with Shift held select "hello" and stop before the space.
  for (int i = 0; i < 5; ++i) QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("hello"));

  QTest::keyClick(field, Qt::Key_End);
  // Pasting at the end joins the copy straight on, giving "hello worldhello".
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_STREQ(fName->Text(), "hello worldhello");

  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_STREQ(fName->Text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), QString("hello worldhello"));
  // The cut left the field empty, so two pastes give the cut text twice over; the first must not
  // stay selected or the second would replace it.
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_STREQ(fName->Text(), "hello worldhellohello worldhello");

  QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(5, field->height() / 2));
  EXPECT_FALSE(field->selectedText().isEmpty());  // a double click selects a word
}

TEST_F(TextControlTest, SetTextFromTheWindowThreadSendsNothingAndIsNotCommittedAgain) {
  ShowWindow();
  fName->MakeFocus();
  fWindow->RunInHandler([&] {
    fName->SetText("4");
    // Checked inside the lambda too: the new text must be readable on the window's thread straight
    // after it is set.
    EXPECT_STREQ(fName->Text(), "4");
  });
  EXPECT_EQ(Field(fName)->text(), QString("4"));
  // Text set by program counts as already committed, so Enter finds no change to send.
  QTest::keyClick(Field(fName), Qt::Key_Return);
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());
}

TEST_F(TextControlTest, TextStaysValidUntilTheTextChanges) {
  const char* first = fName->Text();
  // Compares the addresses, not the letters: with no change in between, two calls return the same
  // pointer.
  EXPECT_EQ(fName->Text(), first);
  EXPECT_STREQ(first, "abc");
  // After this call the old pointer must not be read, which is why Text() is asked again.
  fName->SetText("a much longer text than before, to move the storage");
  EXPECT_STREQ(fName->Text(), "a much longer text than before, to move the storage");
  // A null text is taken as an empty one, and Text() then returns an empty string and not null.
  fName->SetText(nullptr);
  EXPECT_STREQ(fName->Text(), "");
}

TEST_F(TextControlTest, ADisabledControlTakesNoTyping) {
  ShowWindow();
  fName->SetEnabled(false);
  QTest::keyClicks(Field(fName), "xyz");
  EXPECT_STREQ(fName->Text(), "abc");
}

TEST_F(TextControlTest, AnotherWindowComingToTheFrontCommitsNothing) {
  ShowWindow();
  fName->MakeFocus();
  // The letter lands behind "abc" without an End key, so focus given by program does not select
  // the text as the keyboard does.
  QTest::keyClicks(Field(fName), "d");
  auto* other = new BWindow(BRect(300, 300, 399, 399), "other", B_TITLED_WINDOW, 0);
  other->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(other)));
  // The field loses the active window but the edit stays open, so the changed text must not be
  // sent yet.
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());
  WidgetOf(fWindow)->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(fWindow)));
  // The pending change survived the switch of windows, and Enter now commits it exactly once.
  QTest::keyClick(Field(fName), Qt::Key_Return);
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kName});
  EXPECT_EQ(Texts(), std::vector<std::string>{"abcd"});
}
