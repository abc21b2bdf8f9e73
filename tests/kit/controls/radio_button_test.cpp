/*
 * Checks that radio buttons under one parent act as a group, and when a change of value also sends
 * a message. Six buttons are spread over two boxes, and their state is written as a string of six
 * digits, left box first, so one comparison covers both groups. The state is read from the
 * controls, from the Qt widgets and from inside the window's handler, which must find the group
 * settled when a message arrives.
 */
#include <QRadioButton>

#include "Box.h"
#include "Button.h"
#include "ControlsTest.h"
#include "RadioButton.h"

using controlstest::ControlsTest;
using kittest::WaitFor;
using kittest::WidgetOf;

namespace {

constexpr uint32 kFirstRadio = 2000;

// Reads Qt's own state and not the control's value, so a test can show that the two agree.
bool Checked(BRadioButton* radio) { return static_cast<QRadioButton*>(WidgetOf(radio))->isChecked(); }

// Two boxes of three radio buttons each: a group per box.
class RadioButtonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    for (int b = 0; b < 2; ++b) {
      fBox[b] = Add(new BBox(BRect(10 + 190 * b, 10, 190 + 190 * b, 120), b ? "right" : "left"));
      for (int r = 0; r < 3; ++r) {
        // Box and row map to one index: the middle button of the right box is 3 * 1 + 1 = 4, with
        // code 2004.
        const int index = 3 * b + r;
        const std::string name = "radio" + std::to_string(index);
        fRadio[index] = Add(new BRadioButton(BRect(10, 20 + 25 * r, 170, 37 + 25 * r), name.c_str(), name.c_str(),
                                             new BMessage(kFirstRadio + index)),
                            fBox[b]);
      }
    }
    // What the handler sees: the values of all six buttons when each message arrives.
    fWindow->SetHandler([this](BMessage* message) {
      // Codes outside 2000 to 2005 are not from these buttons and leave no entry.
      if (message->what < kFirstRadio || message->what >= kFirstRadio + 6) return;
      std::string values;
      for (BRadioButton* radio : fRadio) values += radio->Value() ? '1' : '0';
      // The handler appends on the window's thread while the test reads from its own, so both take
      // this lock.
      std::lock_guard lock(fMutex);
      fSeen.push_back(values);
    });
  }

  std::string Values() {
    std::string values;
    for (BRadioButton* radio : fRadio) values += radio->Value() ? '1' : '0';
    return values;
  }

  std::string Checks() {
    std::string checks;
    for (BRadioButton* radio : fRadio) checks += Checked(radio) ? '1' : '0';
    return checks;
  }

  // Returns a copy made under the lock, so the caller can compare it while the handler goes on
  // adding.
  std::vector<std::string> Seen() {
    std::lock_guard lock(fMutex);
    return fSeen;
  }

  BBox* fBox[2];
  BRadioButton* fRadio[6];
  std::mutex fMutex;
  std::vector<std::string> fSeen;
};

}  // namespace

TEST_F(RadioButtonTest, AClickTurnsItOnAndTheOthersOfItsParentOff) {
  fRadio[0]->SetValue(B_CONTROL_ON);
  fRadio[4]->SetValue(B_CONTROL_ON);
  ShowWindow();
  EXPECT_EQ(Values(), "100010");

  // Each click is handled before the next, so the handler sees each state in turn.
  QTest::mouseClick(WidgetOf(fRadio[2]), Qt::LeftButton);
  // The list is not cleared between calls, so the second check below expects both codes.
  EXPECT_EQ(fWindow->CodesWhenDrained(), (std::vector<uint32>{kFirstRadio + 2}));
  QTest::mouseClick(WidgetOf(fRadio[1]), Qt::LeftButton);
  EXPECT_EQ(fWindow->CodesWhenDrained(), (std::vector<uint32>{kFirstRadio + 2, kFirstRadio + 1}));
  // The handler saw the group already settled, and the other box untouched.
  EXPECT_EQ(Seen(), (std::vector<std::string>{"001010", "010010"}));
  EXPECT_EQ(Values(), "010010");
  EXPECT_EQ(Checks(), "010010");
}

TEST_F(RadioButtonTest, ClickingTheButtonThatIsOnKeepsItOnAndInvokesAgain) {
  fRadio[3]->SetValue(B_CONTROL_ON);
  ShowWindow();
  QTest::mouseClick(WidgetOf(fRadio[3]), Qt::LeftButton);
  // The value does not change, but the click still counts as a choice and sends its message.
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kFirstRadio + 3});
  EXPECT_EQ(Values(), "000100");
  EXPECT_EQ(Checks(), "000100");
}

TEST_F(RadioButtonTest, SetValueFromTheWindowThreadSettlesTheGroupWithoutAMessage) {
  fRadio[0]->SetValue(B_CONTROL_ON);
  ShowWindow();
  fWindow->RunInHandler([&] { fRadio[2]->SetValue(B_CONTROL_ON); });
  EXPECT_EQ(Values(), "001000");
  EXPECT_EQ(Checks(), "001000");
  // Turning off the chosen button by program leaves the group with none on; no other button steps
  // in.
  fWindow->RunInHandler([&] { fRadio[2]->SetValue(B_CONTROL_OFF); });
  EXPECT_EQ(Values(), "000000");
  EXPECT_EQ(Checks(), "000000");
  // Covers both changes above: a value set by program sends nothing, unlike a click.
  EXPECT_TRUE(fWindow->CodesWhenDrained().empty());
}

TEST_F(RadioButtonTest, SpaceOnTheFocusedButtonChoosesIt) {
  fRadio[0]->SetValue(B_CONTROL_ON);
  ShowWindow();
  fRadio[1]->MakeFocus();
  QTest::keyClick(WidgetOf(fRadio[1]), Qt::Key_Space);
  EXPECT_EQ(fWindow->CodesWhenDrained(), std::vector<uint32>{kFirstRadio + 1});
  EXPECT_EQ(Values(), "010000");
}

TEST_F(RadioButtonTest, OtherViewsOfTheParentAreLeftAlone) {
  // A plain button is a control with a value too, and it sits in the same box as the radio
  // buttons, so it could be mistaken for a member of the group.
  auto* button = Add(new BButton(BRect(10, 95, 80, 115), "button", "Button", nullptr), fBox[0]);
  button->SetValue(B_CONTROL_ON);
  fRadio[0]->SetValue(B_CONTROL_ON);
  EXPECT_EQ(button->Value(), B_CONTROL_ON);
}
