/*
 * Wraps a QScrollBar as a view and ties it to its target when the target's widget is a
 * QAbstractScrollArea. A ScrollBarMirror then replaces the area's own bar and keeps this one in
 * step with the content. Without such a target, range and value come from SetRange() and
 * SetValue(). The range and value live in the Qt widget, the target and direction in the view's
 * data.
 */
#include "ScrollBar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <cmath>

#include "QtThread.h"
#include "ScrollBarMirror.h"
#include "ViewData.h"

namespace {

struct ScrollBarData : BView::Data {
  using BView::Data::Data;
  QScrollBar* Bar() const { return static_cast<QScrollBar*>(widget); }
  BView* target = nullptr;
  orientation direction = B_VERTICAL;
};

ScrollBarData* DataOf(const BView* view) { return static_cast<ScrollBarData*>(view->ViewData()); }

// As on the platform, a vertical bar keeps to its parent's right edge, a horizontal one to its bottom.
uint32 ResizingModeFor(orientation direction) {
  return direction == B_VERTICAL ? (B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM)
                                 : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
}

ScrollBarData* MakeData(orientation direction) {
  // The widget has to be made on the Qt thread; the data around it is filled in here, before the
  // view that will own it exists.
  auto* data = new ScrollBarData(kit::CallOnQtThread([direction]() -> QWidget* {
    auto* bar = new QScrollBar(direction == B_VERTICAL ? Qt::Vertical : Qt::Horizontal);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
  }));
  data->direction = direction;
  return data;
}

// Qt's bars count in whole numbers, so a value of 2.5 is set as 3 and reads back as 3.
int Units(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name, ResizingModeFor(direction), B_WILL_DRAW | B_FRAME_EVENTS, MakeData(direction)) {
  ScrollBarData* data = DataOf(this);
  kit::RunOnQtThread([&] {
    data->target = target;
    QScrollBar* bar = data->Bar();
    // A max below min is raised to min, which leaves a range with nothing to scroll.
    bar->setRange(Units(min), Units(std::max(min, max)));
    // A target that scrolls its own content drives the bar: its range follows the content.
    auto* area = target ? qobject_cast<QAbstractScrollArea*>(target->ViewData()->widget) : nullptr;
    if (!area) return;
    // The area takes ownership of the mirror and gives it the old bar's settings, so the range set
    // above is overwritten by the area's.
    auto* mirror = new ScrollBarMirror(bar->orientation(), bar);
    if (direction == B_VERTICAL)
      area->setVerticalScrollBar(mirror);
    else
      area->setHorizontalScrollBar(mirror);
  });
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetValue(float value) {
  QScrollBar* bar = DataOf(this)->Bar();
  // Qt holds the value within the range, so widen the range before setting a value beyond it.
  kit::RunOnQtThread([&] { bar->setValue(Units(value)); });
}

float BScrollBar::Value() const {
  QScrollBar* bar = DataOf(this)->Bar();
  return kit::CallOnQtThread([bar] { return static_cast<float>(bar->value()); });
}

void BScrollBar::SetRange(float min, float max) {
  QScrollBar* bar = DataOf(this)->Bar();
  kit::RunOnQtThread([&] { bar->setRange(Units(min), Units(std::max(min, max))); });
}

void BScrollBar::GetRange(float* min, float* max) const {
  QScrollBar* bar = DataOf(this)->Bar();
  // Both ends are read in one visit to the Qt thread, so they belong to the same range.
  const auto [low, high] =
      kit::CallOnQtThread([bar] { return std::pair(bar->minimum(), bar->maximum()); });
  // Either pointer may be null.
  if (min) *min = static_cast<float>(low);
  if (max) *max = static_cast<float>(high);
}

orientation BScrollBar::Orientation() const {
  ScrollBarData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->direction; });
}

BView* BScrollBar::Target() const {
  ScrollBarData* data = DataOf(this);
  return kit::CallOnQtThread([data] { return data->target; });
}
