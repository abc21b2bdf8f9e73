#pragma once
#include "View.h"

class BScrollBar;

// Encloses its target and its scroll bars; its frame is taken from the target's.
class BScrollView : public BView {
 public:
  BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = 0, bool horizontal = false, bool vertical = false,
              border_style border = B_FANCY_BORDER);
  virtual ~BScrollView();

  BScrollBar* ScrollBar(orientation direction) const;
  BView* Target() const;
  border_style Border() const;
};
