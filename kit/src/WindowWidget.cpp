#include "WindowWidget.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include "AppDefs.h"
#include "QtConvert.h"
#include "Window.h"

WindowWidget::WindowWidget(BWindow* window) : fWindow(window) {}

// The close box asks the window to quit. A modal window has no close box; closed anyway, it hides
// itself as its own buttons would, and is never disposed of behind the application's back.
void WindowWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!fWindow) return;
  if (fWindow->Type() == B_MODAL_WINDOW)
    fWindow->Hide();
  else
    fWindow->PostMessage(B_QUIT_REQUESTED);
}

// Resized by the user or the window manager: the views follow their resizing modes.
void WindowWidget::resizeEvent(QResizeEvent* event) {
  ViewWidget::resizeEvent(event);
  BView::Data* data = ViewData();
  if (!data) return;
  const BRect bounds = kit::ToBRect(QRect(QPoint(0, 0), event->size()));
  if (bounds != data->frame) data->SetFrame(bounds);
}
