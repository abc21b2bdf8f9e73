#pragma once
#include "View.h"

// The width of a vertical and the height of a horizontal scroll bar (frames: 15 pixels).
constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;

// Scrolls its target, a view whose content is larger than its frame (a text view).
class BScrollBar : public BView {
 public:
  BScrollBar(BRect frame, const char* name, BView* target, float min, float max, orientation direction);
  virtual ~BScrollBar();

  void SetValue(float value);
  float Value() const;
  void SetRange(float min, float max);
  void GetRange(float* min, float* max) const;
  orientation Orientation() const;
  BView* Target() const;
};
