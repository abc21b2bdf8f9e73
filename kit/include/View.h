#pragma once
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BBitmap;
class BWindow;

// A rectangle of a window that draws itself and holds child views. Frames are in the parent's coordinates.
class BView : public BHandler {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  virtual ~BView();

  // Called whenever the view must be painted, on the main thread and without the window's lock, so
  // that a window busy in a handler still repaints. Draw only reads what it paints.
  virtual void Draw(BRect updateRect);
  virtual void AttachedToWindow();
  virtual void FrameResized(float width, float height);

  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* Parent() const;
  BWindow* Window() const;
  BView* FindView(const char* name) const;

  BRect Frame() const;
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y);
  void ResizeTo(float width, float height);
  uint32 ResizingMode() const;
  uint32 Flags() const;

  void SetViewColor(rgb_color color);
  void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255);
  rgb_color ViewColor() const;
  void SetHighColor(rgb_color color);
  void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255);
  rgb_color HighColor() const;
  void SetLowColor(rgb_color color);
  rgb_color LowColor() const;

  // Drawing: only inside Draw.
  void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
  void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
  // From the baseline at `where`; the glyphs' edges are blended with the low colour, not with what
  // is under them, as in the platform's copy mode.
  void DrawString(const char* text, BPoint where);
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  float StringWidth(const char* text) const;

  void Invalidate();
  void Invalidate(BRect rect);
  virtual void Show();
  virtual void Hide();
  bool IsHidden() const;
  virtual void MakeFocus(bool focus = true);
  bool IsFocus() const;

  struct Data;  // the kit's side of the view; not for the application
  Data* ViewData() const { return fViewData; }

 protected:
  // For the kit's own views that bring a widget of their own.
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, Data* data);

 private:
  friend class BWindow;
  Data* fViewData;
};
