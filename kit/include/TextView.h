#pragma once
#include "View.h"

struct text_run_array;

// Multi-line text. The text rectangle, in the view's coordinates, sets where lines wrap.
class BTextView : public BView {
 public:
  BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
  virtual ~BTextView();

  void SetText(const char* text, const text_run_array* runs = nullptr);  // replaces everything
  const char* Text() const;                                              // valid until the text changes
  int32 TextLength() const;
  void SetStylable(bool stylable);
  bool IsStylable() const;
  void SetWordWrap(bool wrap);
  bool DoesWordWrap() const;
  void MakeSelectable(bool selectable = true);
  bool IsSelectable() const;
  void MakeEditable(bool editable = true);
  bool IsEditable() const;
  void SetTabWidth(float width);  // 28 unless set
  float TabWidth() const;
  void SetTextRect(BRect rect);
  BRect TextRect() const;
  void Select(int32 start, int32 finish);
  void SelectAll();
  void GetSelection(int32* start, int32* finish) const;
};
