/*
 * Declares a control that by default keeps to the parent's top left, draws itself and is
 * navigable.
 */
#pragma once
#include "Control.h"

class BButton : public BControl {
 public:
  BButton(BRect frame, const char* name, const char* label, BMessage* message,
          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  virtual ~BButton();

  virtual void SetLabel(const char* label);
};
