// Start-up bench on the kit: a window with the main window's 21 views, shown once; the process ends at
// its first painted frame (see first_frame.h). Its peer is direct_qt.cpp.
#include "first_frame.h"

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

namespace {

constexpr uint32 kFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;

template <class View>
View* Add(BView* parent, View* view) {
  view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  parent->AddChild(view);
  return view;
}

BBox* Box(BView* parent, BRect frame, const char* name, const char* label) {
  BBox* box = Add(parent, new BBox(frame, name, kFollow, kFlags));
  box->SetLabel(label);
  box->SetBorder(B_FANCY_BORDER);
  return box;
}

BTextControl* Field(BView* parent, BRect frame, const char* name, const char* text, uint32 what) {
  BTextControl* field = Add(parent, new BTextControl(frame, name, " ", text, new BMessage(what), kFollow, kFlags));
  field->SetDivider(0);
  return field;
}

BRadioButton* Radio(BView* parent, BRect frame, const char* name, const char* label, uint32 what) {
  return Add(parent, new BRadioButton(frame, name, label, new BMessage(what), kFollow, kFlags));
}

BButton* Button(BView* parent, BRect frame, const char* name, const char* label, uint32 what) {
  return Add(parent, new BButton(frame, name, label, new BMessage(what), kFollow, kFlags));
}

BWindow* MainWindowViews() {
  auto* window = new BWindow(BRect(382, 122, 783, 720), "Start-up bench", B_TITLED_WINDOW,
                             B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE);
  auto* view = new BView(BRect(0, 0, 401, 632), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  window->AddChild(view);
  Add(view, new BStringView(BRect(8, 8, 112, 21), "Label1", "KORvanis GUI", kFollow, kFlags));
  BBox* parameters = Box(view, BRect(8, 32, 385, 281), "GroupBox1", " Parameters ");
  Add(parameters, new BStringView(BRect(16, 198, 209, 211), "LABEL2", "Gbytes per pass (defaut is 4) -g :",
                                  kFollow, kFlags));
  Add(parameters, new BStringView(BRect(16, 222, 197, 235), "LABEL3", "Mbytes per array (default is 16) -m :",
                                  kFollow, kFlags));
  Field(parameters, BRect(192, 192, 265, 213), "EDIT1", "4", 79000);
  Field(parameters, BRect(192, 216, 265, 237), "EDIT2", "16", 79001);
  BBox* benchmark = Box(parameters, BRect(16, 24, 353, 185), "GROUPBOX2", " Benchmark ");
  Radio(benchmark, BRect(12, 18, 165, 35), "RADIOBUTTON1", "1 -- INTmark (writing) ", 79002)->SetValue(B_CONTROL_ON);
  Radio(benchmark, BRect(12, 42, 141, 59), "RADIOBUTTON2", "2 -- INTmark (reading)", 79003);
  Radio(benchmark, BRect(12, 66, 125, 83), "RADIOBUTTON3", "3 -- INTmem", 79004);
  Radio(benchmark, BRect(12, 90, 165, 107), "RADIOBUTTON4", "4 -- FLOATmark (writing)", 79005);
  Radio(benchmark, BRect(12, 114, 149, 131), "RADIOBUTTON5", "5 -- FLOATmark (reading)", 79006);
  Radio(benchmark, BRect(12, 138, 125, 155), "RADIOBUTTON6", "6 -- FLOATmem", 79007);
  BBox* results = Box(view, BRect(8, 288, 385, 561), "GroupBox3", " Results ");
  auto* memo = new BTextView(BRect(8, 16, 361, 257), "MEMO1", BRect(0, 0, 500, 257), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_PULSE_NEEDED | B_FULL_UPDATE_ON_RESIZE);
  results->AddChild(new BScrollView("MEMO1_scroll", memo, B_FOLLOW_ALL,
                                    B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, true, true, B_PLAIN_BORDER));
  memo->SetStylable(false);
  memo->SetWordWrap(true);
  memo->MakeSelectable(true);
  memo->SetText("");
  memo->MakeFocus(true);
  Button(view, BRect(312, 568, 385, 593), "Button1", "Quit", 79009);
  Button(view, BRect(8, 568, 83, 593), "Button2", "Launch", 79010);
  Button(view, BRect(210, 568, 283, 593), "Button3", "About", 79011);
  Button(view, BRect(110, 568, 193, 593), "Button4", "Complet test", 79012);
  return window;
}

}  // namespace

int main() {
  BApplication application("application/x-vnd.KorVanis-StartupBench");
  ExitAtFirstFrame();
  MainWindowViews()->Show();
  application.Run();
  return 0;
}
