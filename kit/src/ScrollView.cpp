/*
 * Frames a target view with a border and optional scroll bars, taking its own size from the
 * target's frame. The constructor works out the outer frame, moves the target inside the border,
 * makes it a child and then places the bars along its edges. Last, the ScrollViewWidget that draws
 * the border learns which widget to watch. The getters return what the constructor stored.
 */
#include "ScrollView.h"

#include <algorithm>

#include "QtThread.h"
#include "ScrollBar.h"
#include "ScrollViewWidget.h"
#include "ViewData.h"

namespace {

struct ScrollViewData : BView::Data {
  using BView::Data::Data;
  BView* target = nullptr;
  // A bar that was not asked for stays null, and ScrollBar() then returns null.
  BScrollBar* horizontal = nullptr;
  BScrollBar* vertical = nullptr;
  border_style border = B_FANCY_BORDER;
};

ScrollViewData* DataOf(const BView* view) { return static_cast<ScrollViewData*>(view->ViewData()); }

float BorderWidth(border_style border) {
  switch (border) {
    case B_FANCY_BORDER:
      return 2;
    case B_PLAIN_BORDER:
      return 1;
    case B_NO_BORDER:
      break;
  }
  return 0;
}

// The target's frame grown by the border on every side and by the scroll bars on the right and
// at the bottom.
BRect FrameAround(const BView* target, bool horizontal, bool vertical, border_style border) {
  // Read before the target is moved, so the border grows outwards from where the target stood:
  // edges 10 and 109 with a fancy border become 8 and 111, before room for a bar is added.
  BRect frame = target ? target->Frame() : BRect(0, 0, 0, 0);
  const float width = BorderWidth(border);
  frame.InsetBy(-width, -width);
  if (vertical) frame.right += B_V_SCROLL_BAR_WIDTH;
  if (horizontal) frame.bottom += B_H_SCROLL_BAR_HEIGHT;
  return frame;
}

ScrollViewData* MakeData(border_style border) {
  auto* data = new ScrollViewData(kit::CallOnQtThread([border] {
    auto* widget = new ScrollViewWidget;
    widget->SetBorder(border);
    return widget;
  }));
  data->border = border;
  return data;
}

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(FrameAround(target, horizontal, vertical, border), name, resizingMode, flags,
            MakeData(border)) {
  ScrollViewData* data = DataOf(this);
  const float width = BorderWidth(border);
  const BRect bounds = Bounds();
  if (target) {
    // The border's width is also the offset: a fancy border covers 0 and 1, so the target starts
    // at 2.
    target->MoveTo(width, width);
    AddChild(target);
  }
  BRect inside = bounds;
  inside.InsetBy(width, width);
  // The moved target's frame leaves out the strips reserved for the bars, which the inset bounds
  // still include.
  if (target) inside = target->Frame();
  // The bars cover the outer line of the border on their side, so their edges meet it.
  const float overlap = std::max(0.0f, width - 1);
  BScrollBar* verticalBar = nullptr;
  BScrollBar* horizontalBar = nullptr;
  if (vertical) {
    // With a fancy border and a target 100 wide, the target ends at 101, the bar starts at 102 and
    // it stops one short of the right bound. When both bars are present, each ends level with the
    // target, which leaves the corner free.
    const BRect frame(inside.right + 1, overlap, bounds.right - overlap,
                      horizontal ? inside.bottom : bounds.bottom - overlap);
    // The range starts empty; a target that is a scroll area supplies the real one.
    verticalBar = new BScrollBar(frame, "_VSB_", target, 0, 0, B_VERTICAL);
    AddChild(verticalBar);
  }
  if (horizontal) {
    const BRect frame(overlap, inside.bottom + 1, vertical ? inside.right : bounds.right - overlap,
                      bounds.bottom - overlap);
    horizontalBar = new BScrollBar(frame, "_HSB_", target, 0, 0, B_HORIZONTAL);
    AddChild(horizontalBar);
  }
  // Stored on the Qt thread because the getters read there, so the fields need no lock.
  kit::RunOnQtThread([&] {
    data->target = target;
    data->vertical = verticalBar;
    data->horizontal = horizontalBar;
    static_cast<ScrollViewWidget*>(data->widget)
        ->SetTarget(target ? target->ViewData()->widget : nullptr);
  });
}

BScrollView::~BScrollView() = default;

BScrollBar* BScrollView::ScrollBar(orientation direction) const {
  ScrollViewData* data = DataOf(this);
  return kit::CallOnQtThread([&] { return direction == B_VERTICAL ? data->vertical : data->horizontal; });
}

BView* BScrollView::Target() const {
  ScrollViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->target; });
}

border_style BScrollView::Border() const {
  ScrollViewData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->border; });
}
