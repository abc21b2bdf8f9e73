#pragma once
// The credits window: five lines of text, two pictures and an Ok button that hides it.

#include "View.h"
#include "Window.h"

class BButton;
class BMessage;

class TMyView1 : public BView {
public:
  TMyView1(BRect FRAME, const char *NAME, uint32 RESIZING_MODE, uint32 FLAGS);
  // Reads both pictures anew on every call, so a picture put in place later shows.
  void Draw(BRect UPDATE_RECT) override;
};

class TForm_About : public BWindow {
public:
  TForm_About(); // hidden until shown
  void MessageReceived(BMessage *MESSAGE) override;

  TMyView1 *AVIEW;  // owned by the window
  BButton *BUTTON2; // "Ok", a child of AVIEW
};

// The one About window, made on the first About press and kept to the end.
extern TForm_About *ABOUT;
