/*
 * Checks how buttons, and a control subclass defined in a test, turn input into messages for their
 * window. Clicks and keys are simulated on the Qt widget behind the view, and the result is read
 * from the list of message codes that the recording window has gathered. That list is filled by
 * the window's handler, so the tests use CodesWhenDrained() before judging what arrived. Changes
 * meant to come from the window's side are run through RunInHandler().
 */
#include "Button.h"

#include <QPushButton>

#include "ControlsTest.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

// Two distinct codes let a test tell which button, or which message of a control, was the one that
// arrived.
constexpr uint32 kPress = 1000;
constexpr uint32 kOther = 1001;

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

}  // namespace

using ButtonTest = ControlsTest;

TEST_F(ButtonTest, AClickPostsACopyOfItsMessageToTheWindow) {
  auto* button = Add(new BButton(BRect(10, 10, 89, 35), "press", "Press", new BMessage(kPress)));
  ShowWindow();
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  // Two clicks must give two messages, so the first one cannot have used up the button's message.
  EXPECT_EQ(fWindow->CodesWhenDrained(), (std::vector<uint32>{kPress, kPress}));
  EXPECT_EQ(button->Command(), kPress);  // the button keeps its own message
  EXPECT_STREQ(WidgetOf(button)->property("text").toString().toUtf8().constData(), "Press");
}

TEST_F(ButtonTest, TheMessageNamesItsSource) {
  auto* button = Add(new BButton(BRect(10, 10, 89, 35), "press", "Press", new BMessage(kPress)));
  // The handler runs on the window's thread while the test polls from its own, so the pointer is
  // passed through an atomic.
  std::atomic<void*> source{nullptr};
  fWindow->SetHandler([&](BMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("source", &pointer) == B_OK) source = pointer;
  });
  ShowWindow();
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  // The wait must succeed before the comparison, because the click returns without the handler
  // having necessarily run.
  ASSERT_TRUE(WaitFor([&] { return source.load() != nullptr; }));
  EXPECT_EQ(source.load(), static_cast<void*>(button));
}

TEST_F(ButtonTest, SpaceAndEnterInvokeTheFocusedButtonOnly) {
  const KeyCase keys[] = {
      {"space", Qt::Key_Space, Qt::NoModifier},
      {"return", Qt::Key_Return, Qt::NoModifier},
      {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  auto* focused = Add(new BButton(BRect(10, 10, 89, 35), "focused", "Focused", new BMessage(kPress)));
  Add(new BButton(BRect(100, 10, 179, 35), "other", "Other", new BMessage(kOther)));
  ShowWindow();
  focused->MakeFocus();
  // A key press means nothing to this test until the button really has the focus, so a failure
  // here ends it.
  ASSERT_TRUE(WaitFor([&] { return focused->IsFocus(); }));
  for (const KeyCase& k : keys) {
    // The codes pile up over the loop, so each key is judged by growth of exactly one: 0 to 1, 1
    // to 2, then 2 to 3.
    const size_t before = fWindow->Codes().size();
    QTest::keyClick(WidgetOf(focused), k.key, k.modifiers);
    const std::vector<uint32> codes = fWindow->CodesWhenDrained();
    ASSERT_EQ(codes.size(), before + 1) << k.name;
    EXPECT_EQ(codes.back(), kPress) << k.name;
  }
}

TEST_F(ButtonTest, ADisabledButtonDoesNotInvoke) {
  auto* button = Add(new BButton(BRect(10, 10, 89, 35), "press", "Press", new BMessage(kPress)));
  button->SetEnabled(false);
  ShowWindow();
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());
  EXPECT_FALSE(button->IsEnabled());
  button->SetEnabled(true);
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  // A list with a single code also shows that the click made while disabled was not kept and
  // delivered later.
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kPress});
}

TEST_F(ButtonTest, AClickLeavesTheFocusWhereItWas) {
  auto* first = Add(new BButton(BRect(10, 10, 89, 35), "first", "First", new BMessage(kPress)));
  auto* second = Add(new BButton(BRect(100, 10, 179, 35), "second", "Second", new BMessage(kOther)));
  ShowWindow();
  first->MakeFocus();
  QTest::mouseClick(WidgetOf(second), Qt::LeftButton);
  EXPECT_TRUE(first->IsFocus());
  EXPECT_FALSE(second->IsFocus());
}

TEST_F(ButtonTest, InvokeWithoutAWindowOrAMessageFailsCleanly) {
  // This button is not added to any window, so it has a message but nowhere to send it.
  BButton loose(BRect(0, 0, 9, 9), "loose", "Loose", new BMessage(kPress));
  EXPECT_NE(loose.Invoke(), B_OK);
  BButton bare(BRect(0, 0, 9, 9), "bare", "Bare", nullptr);
  // With no message at all the error is a specific one, and Command() falls back to 0.
  EXPECT_EQ(bare.Invoke(), B_BAD_VALUE);
  EXPECT_EQ(bare.Command(), 0u);
}

TEST_F(ButtonTest, SettersFromTheWindowThreadReachTheScreen) {
  auto* button = Add(new BButton(BRect(10, 10, 89, 35), "press", "Press", new BMessage(kPress)));
  ShowWindow();
  fWindow->RunInHandler([&] {
    button->SetLabel("Save & Quit");
    button->SetMessage(new BMessage(kOther));
  });
  EXPECT_STREQ(button->Label(), "Save & Quit");
  // An ampersand is shown as one, not taken for a keyboard shortcut.
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(button))->text(), QString("Save && Quit"));
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kOther});
}

TEST_F(ButtonTest, AControlOfTheApplicationsOwnInvokesFromTheWindowThread) {
  class TOwnControl : public BControl {
   public:
    TOwnControl()
        : BControl(BRect(10, 10, 49, 29), "own", "Own", new BMessage(kPress), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                   B_WILL_DRAW) {}
    void Draw(BRect) override {
      SetHighColor(0, 0, 0);
      FillRect(Bounds());
    }
  };
  auto* own = Add(new TOwnControl);
  ShowWindow();
  // Starts as an error, so the B_OK check passes only if the lambda ran and Invoke() succeeded.
  status_t result = B_ERROR;
  fWindow->RunInHandler([&] {
    own->SetValue(7);
    result = own->Invoke();
    BMessage other(kOther);
    // A message passed in takes the place of the control's own for this call, so kPress is
    // followed by kOther.
    own->Invoke(&other);
  });
  EXPECT_EQ(result, B_OK);
  EXPECT_EQ(own->Value(), 7);
  EXPECT_STREQ(own->Label(), "Own");
  EXPECT_EQ(fWindow->CodesWhenDrained(), (std::vector<uint32>{kPress, kOther}));
  // The point is in window coordinates and falls inside the control's frame, 10 to 49 across and
  // 10 to 29 down, so black there proves that Draw() ran.
  EXPECT_EQ(WidgetOf(fWindow)->grab().toImage().pixelColor(20, 20), QColor(0, 0, 0));
}
