/*
 * Ties a BControl to a ButtonWidget: the label travels to the widget as its text, and a click
 * comes back through onClicked as Invoke().
 */
#include "Button.h"

#include "ButtonWidget.h"
#include "ControlLabel.h"
#include "QtThread.h"
#include "ViewData.h"

namespace {
ButtonWidget* WidgetOf(const BView* view) { return static_cast<ButtonWidget*>(view->ViewData()->widget); }
}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               BView::Data::Make([] { return new ButtonWidget; })) {
  ButtonWidget* button = WidgetOf(this);
  const QString text = kit::ButtonLabel(label);
  kit::RunOnQtThread([&] {
    button->setText(text);
    // As on the platform, a click does not take the focus; Tab reaches a navigable button.
    button->setFocusPolicy((flags & B_NAVIGABLE) ? Qt::TabFocus : Qt::NoFocus);
    // The callback holds a bare `this`, so it must be cleared before the button goes.
    button->onClicked = [this] { Invoke(); };
  });
}

BButton::~BButton() {
  ButtonWidget* button = WidgetOf(this);
  // Runs before the base destructors, so that a late click cannot call Invoke() on a
  // half-destroyed button.
  kit::RunOnQtThread([button] { button->onClicked = nullptr; });
}

void BButton::SetLabel(const char* label) {
  // The base class gets the label as given, the widget the text that ButtonLabel makes of it.
  BControl::SetLabel(label);
  const QString text = kit::ButtonLabel(label);
  ButtonWidget* button = WidgetOf(this);
  kit::RunOnQtThread([&] { button->setText(text); });
}
