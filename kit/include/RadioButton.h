#pragma once
#include "Control.h"

// Radio buttons with the same parent form one group.
class BRadioButton : public BControl {
 public:
  BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  virtual ~BRadioButton();

  virtual void SetLabel(const char* label);
  virtual void SetValue(int32 value);  // turning one on turns its siblings off
};
