/*
 * Puts a radio button view on top of a Qt widget that does not check itself. A click comes in
 * through onClicked, which sets the value first and then invokes the message. SetValue() stores
 * the value, updates the widget and turns off the other radio buttons under the same parent.
 */
#include "RadioButton.h"

#include "ControlLabel.h"
#include "QtThread.h"
#include "RadioButtonWidget.h"
#include "ViewData.h"

namespace {
RadioButtonWidget* WidgetOf(const BView* view) {
  return static_cast<RadioButtonWidget*>(view->ViewData()->widget);
}
}  // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               BView::Data::Make([] { return new RadioButtonWidget; })) {
  RadioButtonWidget* radio = WidgetOf(this);
  const QString text = kit::ButtonLabel(label);
  kit::RunOnQtThread([&] {
    radio->setText(text);
    radio->setFocusPolicy((flags & B_NAVIGABLE) ? Qt::TabFocus : Qt::NoFocus);
    // The callback holds a bare this, so the destructor has to clear it.
    radio->onClicked = [this] {
      SetValue(B_CONTROL_ON);
      Invoke();
    };
  });
}

BRadioButton::~BRadioButton() {
  RadioButtonWidget* radio = WidgetOf(this);
  // Waits for the Qt thread, so a later click finds no callback into a view that is gone.
  kit::RunOnQtThread([radio] { radio->onClicked = nullptr; });
}

void BRadioButton::SetLabel(const char* label) {
  BControl::SetLabel(label);
  const QString text = kit::ButtonLabel(label);
  RadioButtonWidget* radio = WidgetOf(this);
  kit::RunOnQtThread([&] { radio->setText(text); });
}

void BRadioButton::SetValue(int32 value) {
  const bool on = value != B_CONTROL_OFF;
  // One step on the Qt thread, so that no one sees two buttons of a group on.
  kit::RunOnQtThread([&] {
    BControl::SetValue(on ? B_CONTROL_ON : B_CONTROL_OFF);
    WidgetOf(this)->setChecked(on);
    const BView* parent = ViewData()->parent;
    // Turning a button off ends here, which also ends the recursion started by the loop below.
    if (!on || !parent) return;
    for (BView* sibling : parent->ViewData()->children) {
      auto* radio = dynamic_cast<BRadioButton*>(sibling);
      if (radio && radio != this && radio->Value() != B_CONTROL_OFF) radio->SetValue(B_CONTROL_OFF);
    }
  });
}
