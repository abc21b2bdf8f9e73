/*
 * Stores a box's label and border and paints them, the setters asking for a repaint only when the
 * value differs. Painting goes in layers: frame, background patch, then text.
 */
#include "BoxWidget.h"

#include <QPainter>
#include <string>

#include "Look.h"

namespace {
constexpr int kLabelIndent = 8;
}

BoxWidget::BoxWidget(QWidget* parent) : QWidget(parent) {}

void BoxWidget::SetLabel(const char* label) {
  // A null label counts as empty, which also keeps std::string from being built from null.
  const std::string text = label ? label : "";
  if (text == fLabel) return;
  fLabel = text;
  update();
}

void BoxWidget::SetBorder(border_style border) {
  if (border == fBorder) return;
  fBorder = border;
  update();
}

void BoxWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QString label = QString::fromStdString(fLabel);
  const QFontMetrics metrics(font());
  // The top line crosses the label at half the height of its capitals.
  const int baseline = metrics.ascent();
  // With an ascent of 12 and capitals 9 high, the line lies at 12 - 9 / 2 = 8, the division
  // dropping the half.
  const int top = label.isEmpty() ? 0 : baseline - metrics.capHeight() / 2;
  const QRect frame = rect().adjusted(0, top, 0, 0);
  switch (fBorder) {
    case B_FANCY_BORDER:
      Look::DrawEtchedFrame(painter, frame, palette());
      break;
    case B_PLAIN_BORDER:
      Look::DrawPlainFrame(painter, frame, palette(), false);
      break;
    case B_NO_BORDER:
      break;
  }
  if (label.isEmpty()) return;
  const QRect labelRect(kLabelIndent, 0, metrics.horizontalAdvance(label), metrics.height());
  // Blanks the stretch of the top line behind the label, which would otherwise run through the
  // letters.
  painter.fillRect(labelRect, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QPoint(kLabelIndent, baseline), label);
}
