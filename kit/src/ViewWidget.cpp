/*
 * Paints a plain BView by filling the exposed area with the view colour and lending the view a
 * QPainter while its Draw runs.
 */
#include "ViewWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include "DroppedException.h"
#include "QtConvert.h"
#include "Window.h"
#include "WindowData.h"

// Tells Qt not to erase first, which is why paintEvent fills the whole exposed area.
ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ViewWidget::paintEvent(QPaintEvent* event) {
  if (!fData || !fData->drawing) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), kit::ToQColor(fData->viewColor));
  painter.setPen(kit::ToQColor(fData->highColor));
  painter.setFont(font());
  fData->painter = &painter;
  try {
    fData->view->Draw(kit::ToBRect(event->rect()));
  } catch (...) {
    // A failing Draw leaves what it drew; the next paint tries again.
    kit::ReportDroppedInDraw(fData->window ? fData->window->WindowData()->title : std::string(),
                             std::current_exception());
  }
  // The painter is a local, so the pointer must be cleared even after a failed Draw.
  fData->painter = nullptr;
}
