#include "RadioButtonWidget.h"

RadioButtonWidget::RadioButtonWidget() {
  // A view colour fills the frame around the control, as behind any other view.
  setBackgroundRole(QPalette::Window);
  setAutoExclusive(false);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClicked) onClicked();
  });
}

bool RadioButtonWidget::hitButton(const QPoint& position) const { return rect().contains(position); }

void RadioButtonWidget::nextCheckState() {}
