/*
 * Lays out a label beside a line edit and decides when typing counts as a commit. fCommitted holds
 * the text last committed or set by the program; Enter and leaving the field compare against it,
 * and only a difference reaches onCommit.
 */
#include "TextControlWidget.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

TextControlWidget::TextControlWidget() : fLabel(new QLabel(this)), fField(new QLineEdit(this)) {
  fLabel->setTextFormat(Qt::PlainText);
  fLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFocusPolicy(Qt::NoFocus);
  // Focus given to this widget goes on to the field.
  setFocusProxy(fField);
  connect(fField, &QLineEdit::returnPressed, this, [this] { CommitIfChanged(); });
  fField->installEventFilter(this);
}

// Leaving the field commits; the window going to the back, or a menu opening, does not.
bool TextControlWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fField && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) CommitIfChanged();
  }
  return false;
}

void TextControlWidget::SetLabel(const QString& label) { fLabel->setText(label); }

void TextControlWidget::SetText(const QString& text) {
  // Recorded as committed, so that leaving the field later does not report this text as an edit.
  fCommitted = text;
  fField->setText(text);
}

const char* TextControlWidget::Text() {
  const QByteArray text = fField->text().toUtf8();
  // Reassigned only when the text differs, which keeps earlier pointers good.
  if (fTextCopy != std::string_view(text.constData(), text.size()))
    fTextCopy.assign(text.constData(), text.size());
  return fTextCopy.c_str();
}

void TextControlWidget::SetDivider(int divider) {
  fDivider = std::max(0, divider);
  Arrange();
}

void TextControlWidget::resizeEvent(QResizeEvent*) { Arrange(); }

void TextControlWidget::CommitIfChanged() {
  if (fField->text() == fCommitted) return;
  // Updated before the call, so a callback that moves the focus does not commit the same text
  // twice.
  fCommitted = fField->text();
  if (onCommit) onCommit();
}

void TextControlWidget::Arrange() {
  // fDivider itself is not cut: 80 in a width of 50 hides the field, and 80 applies again once the
  // widget grows.
  const int divider = std::min(fDivider, width());
  fLabel->setVisible(divider > 0);
  fLabel->setGeometry(0, 0, divider, height());
  fField->setGeometry(divider, 0, width() - divider, height());
}
