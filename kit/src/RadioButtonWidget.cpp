#include "RadioButtonWidget.h"

RadioButtonWidget::RadioButtonWidget() {
  setAutoExclusive(false);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClicked) onClicked();
  });
}

void RadioButtonWidget::nextCheckState() {}
