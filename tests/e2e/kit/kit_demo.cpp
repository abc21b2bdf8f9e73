// A window with one of each control, for the kit's end-to-end tests. Each message that reaches the
// window's handler is printed as one line on stdout, so that the test sees what the handler saw.
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <Message.h>
#include <RadioButton.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include <cstdio>
#include <initializer_list>

namespace {

// The three radio codes must stay consecutive and in button order: the handler gets the button's
// number by subtraction, as in 1003 - 1001 + 1 = 3.
enum : uint32 {
  MSG_PRESS = 1000,
  MSG_RADIO1 = 1001,
  MSG_RADIO2 = 1002,
  MSG_RADIO3 = 1003,
  MSG_NAME = 1010,
  MSG_CITY = 1011,
};

// The format may hold one %s at most; without one, the extra argument is ignored. The flush
// matters when stdout is a pipe, where a line would otherwise sit in the buffer while the reader
// waits for it.
void PrintLine(const char* format, const char* text = "") {
  std::printf(format, text);
  std::putchar('\n');
  std::fflush(stdout);
}

// The constructor builds the whole view tree, and the controls report back through
// MessageReceived. No control is given a target, so each one's message goes to the window it is
// attached to.
class TDemoWindow : public BWindow {
 public:
  TDemoWindow()
      : BWindow(BRect(100, 50, 499, 349), "Kit demo", B_TITLED_WINDOW,
                B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE) {
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    // BRect edges are inclusive: 0 to 399 covers 400 pixels, the same width as the window's 100 to
    // 499.
    auto* background = new BView(BRect(0, 0, 399, 299), "background", B_FOLLOW_ALL, B_WILL_DRAW);
    background->SetViewColor(panel);
    AddChild(background);

    auto* press = new BButton(BRect(10, 10, 89, 35), "press", "Press", new BMessage(MSG_PRESS));
    background->AddChild(press);

    auto* box = new BBox(BRect(10, 45, 189, 160), "box");
    box->SetLabel(" Choice ");
    box->SetViewColor(panel);
    background->AddChild(box);
    // Frames are in the box's coordinates. Sharing the box as parent makes the three one group, in
    // which turning one on turns the others off.
    fRadio[0] = new BRadioButton(BRect(10, 20, 170, 37), "radio1", "First", new BMessage(MSG_RADIO1));
    fRadio[1] = new BRadioButton(BRect(10, 45, 170, 62), "radio2", "Second", new BMessage(MSG_RADIO2));
    fRadio[2] = new BRadioButton(BRect(10, 70, 170, 87), "radio3", "Third", new BMessage(MSG_RADIO3));
    for (BRadioButton* radio : fRadio) {
      radio->SetViewColor(panel);
      box->AddChild(radio);
    }
    // Setting the value directly does not send the button's message, so no radio line is printed
    // at the start.
    fRadio[0]->SetValue(B_CONTROL_ON);

    auto* caption = new BStringView(BRect(200, 10, 389, 23), "caption", "Name and city:");
    caption->SetViewColor(panel);
    background->AddChild(caption);
    fName = new BTextControl(BRect(200, 30, 389, 51), "name", "Name", "abc", new BMessage(MSG_NAME));
    fCity = new BTextControl(BRect(200, 56, 389, 77), "city", "City", "Paris", new BMessage(MSG_CITY));
    for (BTextControl* field : {fName, fCity}) {
      // The label takes the first 50 units of the field's width and the text starts after it.
      field->SetDivider(50);
      field->SetViewColor(panel);
      background->AddChild(field);
    }

    // The text rectangle is as wide as the view, 360 units. The frame ends at 370 to leave room
    // inside the background for the vertical bar.
    auto* memo = new BTextView(BRect(10, 175, 370, 285), "memo", BRect(0, 0, 360, 110),
                               B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
    memo->SetStylable(false);
    memo->SetWordWrap(true);
    memo->MakeSelectable(true);
    memo->SetText("The quick brown fox\njumps over the lazy dog");
    // The scroll view becomes the memo's parent, so only the scroll view is added to the
    // background.
    background->AddChild(new BScrollView("memo_scroll", memo, B_FOLLOW_ALL, B_WILL_DRAW, false, true,
                                         B_PLAIN_BORDER));
  }

  void MessageReceived(BMessage* message) override {
    // The base class sees every message first, the demo's own codes included.
    BWindow::MessageReceived(message);
    switch (message->what) {
      case MSG_PRESS:
        PrintLine("press");
        break;
      case MSG_RADIO1:
      case MSG_RADIO2:
      case MSG_RADIO3:
        // All three values are printed so that a test can see the others go off: choosing the
        // second gives "radio2 values=0,1,0".
        std::printf("radio%d values=%d,%d,%d\n", static_cast<int>(message->what - MSG_RADIO1 + 1),
                    static_cast<int>(fRadio[0]->Value()), static_cast<int>(fRadio[1]->Value()),
                    static_cast<int>(fRadio[2]->Value()));
        std::fflush(stdout);
        break;
      case MSG_NAME:
        // The text is read when the message is handled, so the line shows the field's contents at
        // that moment.
        PrintLine("name text=%s", fName->Text());
        break;
      case MSG_CITY:
        PrintLine("city text=%s", fCity->Text());
        break;
      default:
        break;
    }
  }

  bool QuitRequested() override {
    // Printed before the answer is given, so the line comes out ahead of the window's closing.
    PrintLine("quit requested");
    return true;
  }

 private:
  BRadioButton* fRadio[3];
  BTextControl* fName;
  BTextControl* fCity;
};

}  // namespace

int main() {
  // The application object must exist before any window is made. The window is not deleted here
  // because a BWindow destroys itself when it quits.
  BApplication application("application/x-vnd.KorVanis-KitDemo");
  (new TDemoWindow())->Show();
  application.Run();
  // Reaching this line shows that the message loop ended normally and not by a crash or a kill.
  PrintLine("run returned");
  return 0;
}
