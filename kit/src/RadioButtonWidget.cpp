#include "RadioButtonWidget.h"

RadioButtonWidget::RadioButtonWidget() {
  setAutoExclusive(false);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClicked) onClicked();
  });
}

bool RadioButtonWidget::hitButton(const QPoint& position) const { return rect().contains(position); }

void RadioButtonWidget::nextCheckState() {}
