/*
 * Paints the border according to whether the target has the focus, and repaints when that changes.
 * It watches the target through an event filter that returns false, so the target still receives
 * its events.
 */
#include "ScrollViewWidget.h"

#include <QEvent>
#include <QPainter>

#include "Look.h"

ScrollViewWidget::ScrollViewWidget() = default;

void ScrollViewWidget::SetBorder(border_style border) {
  if (border == fBorder) return;
  fBorder = border;
  update();
}

void ScrollViewWidget::SetTarget(QWidget* target) {
  // The old target must stop reporting here before another is watched.
  if (fTarget) fTarget->removeEventFilter(this);
  fTarget = target;
  if (fTarget) fTarget->installEventFilter(this);
  update();
}

bool ScrollViewWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fTarget && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  return false;
}

void ScrollViewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The pointer clears itself when the target is deleted, and the border is then drawn as
  // unfocused.
  const bool focused = fTarget && fTarget->hasFocus();
  switch (fBorder) {
    case B_FANCY_BORDER:
      Look::DrawSunkenFrame(painter, rect(), palette(), focused);
      break;
    case B_PLAIN_BORDER:
      Look::DrawPlainFrame(painter, rect(), palette(), focused);
      break;
    case B_NO_BORDER:
      break;
  }
}
