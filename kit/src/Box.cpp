/*
 * Passes a box's label and border on to its BoxWidget, which holds both. Reads and writes go
 * through the Qt thread helpers, as widgets belong to the GUI thread.
 */
#include "Box.h"

#include "BoxWidget.h"
#include "QtThread.h"
#include "ViewData.h"

namespace {
// The cast holds because the constructor below has its widget made as a BoxWidget.
BoxWidget* WidgetOf(const BView* view) { return static_cast<BoxWidget*>(view->ViewData()->widget); }
}  // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags, BView::Data::Make([] { return new BoxWidget; })) {
  SetBorder(border);
}

BBox::~BBox() = default;

void BBox::SetLabel(const char* label) {
  BoxWidget* box = WidgetOf(this);
  // Capturing by reference relies on the work being done before RunOnQtThread returns.
  kit::RunOnQtThread([&] { box->SetLabel(label); });
}

// The pointer leads into the widget's own string, so it must not be kept across a SetLabel.
const char* BBox::Label() const {
  BoxWidget* box = WidgetOf(this);
  // The platform answers none for a box without a label.
  return kit::CallOnQtThread(
      [box]() -> const char* { return box->Label().empty() ? nullptr : box->Label().c_str(); });
}

void BBox::SetBorder(border_style border) {
  BoxWidget* box = WidgetOf(this);
  kit::RunOnQtThread([&] { box->SetBorder(border); });
}

border_style BBox::Border() const {
  BoxWidget* box = WidgetOf(this);
  return kit::CallOnQtThread([box] { return box->Border(); });
}
