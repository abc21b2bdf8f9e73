#pragma once
#include "Control.h"

// A label and a one-line text field; sends its message when a changed text is committed.
class BTextControl : public BControl {
 public:
  BTextControl(BRect frame, const char* name, const char* label, const char* text, BMessage* message,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  virtual ~BTextControl();

  virtual void SetText(const char* text);
  const char* Text() const;  // valid until the text changes
  virtual void SetLabel(const char* label);
  void SetDivider(float position);  // the label's width; 0 leaves it no room
  float Divider() const;
};
