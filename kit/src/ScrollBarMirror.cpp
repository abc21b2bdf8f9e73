/*
 * Couples two scroll bars: a value change in the shown one sets this one, and slider changes here
 * are copied back.
 */
#include "ScrollBarMirror.h"

ScrollBarMirror::ScrollBarMirror(Qt::Orientation orientation, QScrollBar* shown)
    : QScrollBar(orientation), fShown(shown) {
  connect(shown, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
  CopyToShown();
}

void ScrollBarMirror::sliderChange(SliderChange change) {
  QScrollBar::sliderChange(change);
  CopyToShown();
}

void ScrollBarMirror::CopyToShown() {
  // Null once the shown bar has been deleted.
  if (!fShown) return;
  // The range goes before the value, because setValue() is held to it.
  fShown->setRange(minimum(), maximum());
  fShown->setPageStep(pageStep());
  fShown->setSingleStep(singleStep());
  fShown->setValue(value());
  // As on the platform, a bar with nothing to scroll is disabled.
  fShown->setEnabled(maximum() > minimum());
}
