#pragma once
#include "View.h"

class BScrollBar : public BView {
 public:
  BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
             orientation direction);
  virtual ~BScrollBar();

  void SetValue(float value);
  float Value() const;
  void SetRange(float min, float max);
  void GetRange(float* min, float* max) const;
  orientation Orientation() const;
  BView* Target() const;

 private:
  friend class BScrollView;
  BScrollBar(BRect frame, const char* name, BView* target, orientation direction, Data* data);
};
