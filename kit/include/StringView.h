/*
 * Declares a view that carries one text, given at construction and replaceable later through
 * SetText.
 */
#pragma once
#include "View.h"

class BStringView : public BView {
 public:
  BStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
  virtual ~BStringView();

  void SetText(const char* text);
  const char* Text() const;
};
