#pragma once
// The kit's side of a BView.
//
// Rules: a Data's fields are read and written on the Qt thread only (wrap work in kit::RunOnQtThread or
// kit::CallOnQtThread from QtThread.h; both run at once when already there). `view` is set once by the
// BView constructor and never changes.
//
// How a control brings its own widget:
//  - Pass BView::Data::Make(...) to the protected constructor, with a function that builds the widget
//    (any QWidget subclass; it is called on the Qt thread):
//      BButton::BButton(...) : BControl(frame, name, label, message, mode, flags,
//                                       BView::Data::Make([] { return new QPushButton; })) {...}
//    A widget made of several widgets should set a focus proxy so MakeFocus reaches the right one.
//  - The kit then owns the widget: it parents it to the parent view's `childHost`, places it at the
//    frame (inclusive edges: frame 0,0,9,9 is 10x10 pixels), shows and hides it (Show/Hide nest), applies
//    the resizing mode when the parent is resized, and deletes it in ~BView (after the children's).
//  - Colours: when the view colour changes, and for a foreign widget when the high or low colour
//    changes, the kit calls ApplyColors() on the Qt thread. The default repaints the view colour (the
//    kit's own widget) or sets the palette's Window role with autoFillBackground (a foreign widget).
//    Derive from BView::Data and override it for other needs. On the kit's own widget the high and low
//    colours are Draw's state and never repaint.
//  - A view whose children belong inside an inner widget (a scroll view's viewport) sets `childHost`.
//  - Signals from the widget run on the Qt thread; reach the BView through `view`, the window through
//    `window` (null until attached). Post messages to the window (BLooper::PostMessage is thread-safe);
//    never lock a window from the Qt thread.
//  - The look (palette, font, style) lives in Look.h/.cpp (ApplyKitLook).
//    BApplication calls it once, right after making Qt's application object.
//  - Add the control's .cpp files to the block marked for the controls at the end of kit/CMakeLists.txt.
#include <functional>
#include <vector>

#include "View.h"

class QPainter;
class QWidget;

struct BView::Data {
  explicit Data(QWidget* widget);
  virtual ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // A Data around a widget built on the Qt thread by `makeWidget`.
  static Data* Make(const std::function<QWidget*()>& makeWidget);
  // The view that owns `widget` or its nearest ancestor widget; null if none.
  static BView* ViewOf(const QWidget* widget);

  virtual void ApplyColors();
  bool DrawnByKit() const;  // the kit's own widget, which paints the view colour and calls Draw

  // Moves and resizes the view to `newFrame` (parent's coordinates), then moves the children whose
  // resizing modes follow the edges that moved.
  void SetFrame(BRect newFrame);
  void ApplyGeometry();
  void ApplyVisibility();
  void AttachTo(BView* newParent, BView* before);
  void Detach();
  void SetWindow(BWindow* newWindow);
  bool HiddenHere() const { return hideCount > 0; }

  BView* view = nullptr;
  QWidget* widget = nullptr;
  QWidget* childHost = nullptr;  // where children's widgets go; `widget` unless set otherwise
  BView* parent = nullptr;
  BWindow* window = nullptr;
  std::vector<BView*> children;
  BRect frame;
  uint32 resizingMode = 0;
  uint32 flags = 0;
  rgb_color viewColor{255, 255, 255, 255};
  rgb_color highColor{0, 0, 0, 255};
  rgb_color lowColor{255, 255, 255, 255};
  QPainter* painter = nullptr;  // set while Draw runs
  bool drawing = true;          // off once the view's window is being disposed of
  int hideCount = 0;
  bool isWindowTop = false;  // the top view of a window: its widget is the window's content
};
