#pragma once
// The main window: the parameters, the choice of test, the results area and the four buttons.

#include "Application.h"
#include "Rect.h"
#include "Window.h"

#include <string>

class BBox;
class BButton;
class BMessage;
class BRadioButton;
class BScrollView;
class BStringView;
class BTextControl;
class BTextView;
class BView;

class TForm1 : public BWindow {
public:
  // Always placed at the same frame on the screen; the rest goes to BWindow unchanged.
  TForm1(const char *TITLE, window_type TYPE, uint32 FLAGS, uint32 WORKSPACES);

  void MessageReceived(BMessage *MESSAGE) override;

  // Owned by the window through the view tree.
  BView *AVIEW;
  BStringView *LABEL1;
  BBox *GROUPBOX1;
  BStringView *LABEL2;
  BStringView *LABEL3;
  BTextControl *EDIT1;
  BTextControl *EDIT2;
  BBox *GROUPBOX2;
  BRadioButton *RADIOBUTTON1;
  BRadioButton *RADIOBUTTON2;
  BRadioButton *RADIOBUTTON3;
  BRadioButton *RADIOBUTTON4;
  BRadioButton *RADIOBUTTON5;
  BRadioButton *RADIOBUTTON6;
  BBox *GROUPBOX3;
  BTextView *MEMO1;
  BScrollView *MEMO1_SCROLL;
  BRect MEMO1_RECT;
  BButton *BUTTON1; // "Quit"
  BButton *BUTTON2; // "Launch"
  BButton *BUTTON3; // "About"
  BButton *BUTTON4; // "Complet test"
  std::string ALGO; // -b value of the chosen test, "1" to "6"

private:
  void SINGLE_TEST_RUN();
  void SHOW_ABOUT();
  // Runs all six tests once, writes the report and shows the graph window. Throws
  // EFrontError (or any std::exception) to abandon the press; the handler then shows its text.
  void COMPLETE_TEST();
  // MESS in MEMO1, drawn before the caller blocks on a benchmark run.
  void SHOW_PROGRESS(const std::string &MESS);
};

// Set once by start-up, read by the handler.
extern app_info SAPPINFO;
extern std::string APP_DIRECTORY; // ends in "/", or empty when it could not be found
extern TForm1 *FORM1;
