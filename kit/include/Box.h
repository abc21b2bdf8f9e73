#pragma once
#include "View.h"

// A frame around a group of views, with its label on the top border.
class BBox : public BView {
 public:
  BBox(BRect frame, const char* name = nullptr, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
       uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
       border_style border = B_FANCY_BORDER);
  virtual ~BBox();

  void SetLabel(const char* label);
  const char* Label() const;
  void SetBorder(border_style border);
  border_style Border() const;
};
