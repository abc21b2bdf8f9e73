/*
 * Draws a title bar, border and buttons around a content widget and turns mouse input on them into
 * window actions. ButtonRect holds the button geometry that painting, hit testing and the title's
 * width share. A left press either stores the button under it in fPressed, for the release to
 * confirm and hand to Press, or starts a resize or move that the windowing system carries out.
 * Closing is passed to the content; the frame does not close by itself.
 */
#include "WindowFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int kTitleHeight = 24;
constexpr int kBorder = 4;
constexpr int kButtonSize = 16;
constexpr int kButtonGap = 4;
constexpr int kCorner = 12;  // a corner resizes both ways this far along its edges

// From the right: the order of the buttons, each only if the window has it.
constexpr WindowFrame::Button kButtonOrder[] = {WindowFrame::kClose, WindowFrame::kZoom,
                                                WindowFrame::kMinimize};

}  // namespace

bool WindowFrame::Wanted(Qt::WindowFlags flags) {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
         !(flags & Qt::FramelessWindowHint);
}

QMargins WindowFrame::Margins() { return QMargins(kBorder, kTitleHeight, kBorder, kBorder); }

// fFlags keeps the caller's flags whole, because the widget's own lose the button hints below and
// HasButton still needs them.
WindowFrame::WindowFrame(QWidget* content, Qt::WindowFlags flags) : fContent(content), fFlags(flags) {
  // The type alone: Qt drops the frameless hint from flags that ask for buttons.
  setWindowFlags((flags & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
  // Without tracking, Qt reports moves only while a mouse button is held, and the resize cursors
  // would not show on hover.
  setMouseTracking(true);
  // Reparenting hides a widget, so show() has to come after it.
  content->setParent(this);
  content->move(Margins().left(), Margins().top());
  content->show();  // a child now: on the screen whenever the frame is
}

bool WindowFrame::HasButton(Button button) const {
  switch (button) {
    case kClose:
      return fFlags & Qt::WindowCloseButtonHint;
    case kZoom:
      return fFlags & Qt::WindowMaximizeButtonHint;
    case kMinimize:
      return fFlags & Qt::WindowMinimizeButtonHint;
  }
  return false;
}

// Walks leftwards from the right border, one step of 20 for each button the window has, so a
// missing one leaves no hole. At width 200 the close button starts at x = 176 and zoom at 156;
// without zoom, minimize takes 156.
QRect WindowFrame::ButtonRect(Button button) const {
  if (!HasButton(button)) return {};
  int right = width() - kBorder - kButtonGap;
  for (Button each : kButtonOrder) {
    if (!HasButton(each)) continue;
    if (each == button) break;
    right -= kButtonSize + kButtonGap;
  }
  return QRect(right - kButtonSize, (kTitleHeight - kButtonSize) / 2, kButtonSize, kButtonSize);
}

// A button the window lacks has an empty rectangle, which contains no point, so it cannot be hit.
int WindowFrame::ButtonAt(QPoint point) const {
  for (Button each : kButtonOrder)
    if (ButtonRect(each).contains(point)) return each;
  return -1;
}

// Only along the axes the window's size limits leave free, and never while zoomed.
Qt::Edges WindowFrame::EdgesAt(QPoint point) const {
  // The point must lie on the thin border, but near a corner it counts for both edges: in a
  // resizable 200 by 100 window (2, 8) gives left and top, (2, 50) left alone, and (8, 8) nothing.
  const bool onBorder = point.x() < kBorder || point.x() >= width() - kBorder || point.y() < kBorder ||
                        point.y() >= height() - kBorder;
  if (!onBorder || isMaximized()) return {};
  Qt::Edges edges;
  if (minimumWidth() != maximumWidth()) {
    if (point.x() < kCorner)
      edges |= Qt::LeftEdge;
    else if (point.x() >= width() - kCorner)
      edges |= Qt::RightEdge;
  }
  if (minimumHeight() != maximumHeight()) {
    if (point.y() < kCorner)
      edges |= Qt::TopEdge;
    else if (point.y() >= height() - kCorner)
      edges |= Qt::BottomEdge;
  }
  return edges;
}

void WindowFrame::Press(Button button) {
  switch (button) {
    case kClose:
      close();
      break;
    case kZoom:
      isMaximized() ? showNormal() : showMaximized();
      break;
    case kMinimize:
      showMinimized();
      break;
  }
}

void WindowFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  painter.fillRect(rect(), colours.color(QPalette::Window));
  painter.setPen(colours.color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));

  const QColor ink =
      colours.color(isActiveWindow() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  // The loop runs from right to left, so the leftmost button's value stays: 136 - 4 = 132 at width
  // 200 with all three.
  int titleRight = width() - kBorder;
  for (Button each : kButtonOrder)
    if (HasButton(each)) titleRight = ButtonRect(each).left() - kButtonGap;
  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(12);
  painter.setFont(bold);
  painter.setPen(ink);
  const QRect titleRect(QPoint(kBorder + kButtonGap, 0), QPoint(titleRight, kTitleHeight - 1));
  painter.drawText(titleRect, Qt::AlignCenter,
                   painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, titleRect.width()));

  painter.setPen(QPen(ink, 2));
  for (Button each : kButtonOrder) {
    if (!HasButton(each)) continue;
    const QRect glyph = ButtonRect(each).adjusted(4, 4, -4, -4);
    if (each == kClose) {
      painter.drawLine(glyph.topLeft(), glyph.bottomRight());
      painter.drawLine(glyph.bottomLeft(), glyph.topRight());
    } else if (each == kZoom) {
      painter.drawRect(glyph);
    } else {
      painter.drawLine(glyph.bottomLeft(), glyph.bottomRight());
    }
  }
}

void WindowFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fContent->setGeometry(rect().marginsRemoved(Margins()));
}

void WindowFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  const QEvent::Type type = event->type();
  if (type == QEvent::ActivationChange || type == QEvent::WindowTitleChange ||
      type == QEvent::WindowStateChange)
    update();
}

// Closed by the compositor or by the close button: the window's widget decides, as it would for a
// window manager's close.
void WindowFrame::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the frame up while the content decides; a WindowWidget inside hides
  // its window or posts B_QUIT_REQUESTED.
  event->ignore();
  fContent->close();
}

void WindowFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  fPressed = ButtonAt(at);
  QWindow* window = windowHandle();
  // A press on a button must not also start a move, and there is nothing to move before the native
  // window exists.
  if (fPressed >= 0 || !window) return;
  // Edges come first, since the top border lies within the title's height.
  if (const Qt::Edges edges = EdgesAt(at))
    window->startSystemResize(edges);
  else if (at.y() < kTitleHeight)
    window->startSystemMove();
}

// A button acts when the press and the release are both on it.
void WindowFrame::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = fPressed;
  fPressed = -1;
  if (event->button() == Qt::LeftButton && pressed >= 0 &&
      pressed == ButtonAt(event->position().toPoint()))
    Press(static_cast<Button>(pressed));
}

void WindowFrame::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && at.y() < kTitleHeight && ButtonAt(at) < 0 && HasButton(kZoom))
    Press(kZoom);
}

void WindowFrame::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  // The corner pairs are compared whole and first, because a corner would also pass the
  // single-edge tests below.
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
    setCursor(Qt::SizeFDiagCursor);
  else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
    setCursor(Qt::SizeBDiagCursor);
  else if (edges & (Qt::LeftEdge | Qt::RightEdge))
    setCursor(Qt::SizeHorCursor);
  else if (edges & (Qt::TopEdge | Qt::BottomEdge))
    setCursor(Qt::SizeVerCursor);
  else
    unsetCursor();
}
