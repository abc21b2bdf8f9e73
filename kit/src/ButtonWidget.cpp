#include "ButtonWidget.h"

#include <QKeyEvent>

ButtonWidget::ButtonWidget() {
  // A view colour fills the frame around the control, as behind any other view.
  setBackgroundRole(QPalette::Window);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClicked) onClicked();
  });
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}
