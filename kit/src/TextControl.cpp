/*
 * Joins a labelled text field to the control's message. The view converts text and positions and
 * passes them to a TextControlWidget on the Qt thread. The widget decides when an edit is
 * committed and calls onCommit, which invokes the message; text set through SetText() does not.
 */
#include "TextControl.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <cmath>

#include "QtConvert.h"
#include "QtThread.h"
#include "TextControlWidget.h"
#include "ViewData.h"

namespace {

TextControlWidget* WidgetOf(const BView* view) {
  return static_cast<TextControlWidget*>(view->ViewData()->widget);
}

// Room between the label and the field when the divider is left to the control.
constexpr int kLabelGap = 5;

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               BView::Data::Make([] { return new TextControlWidget; })) {
  TextControlWidget* control = WidgetOf(this);
  const QString labelText = kit::ToQString(label);
  const QString fieldText = kit::ToQString(text);
  kit::RunOnQtThread([&] {
    control->SetLabel(labelText);
    control->SetText(fieldText);
    // Without B_NAVIGABLE the field still takes the focus from a click, but Tab passes it by.
    control->Field()->setFocusPolicy((flags & B_NAVIGABLE) ? Qt::StrongFocus : Qt::ClickFocus);
    // The first divider fits the label: one 60 pixels wide puts the field at 65. With no label the
    // divider stays at 0. A later SetLabel() does not move it.
    if (!labelText.isEmpty())
      control->SetDivider(QFontMetrics(control->font()).horizontalAdvance(labelText) + kLabelGap);
    // Invoke() therefore runs on the Qt thread.
    control->onCommit = [this] { Invoke(); };
  });
}

BTextControl::~BTextControl() {
  TextControlWidget* control = WidgetOf(this);
  // The callback holds a bare this; waiting here until it is cleared keeps a later commit from
  // reaching a dead view.
  kit::RunOnQtThread([control] { control->onCommit = nullptr; });
}

void BTextControl::SetText(const char* text) {
  const QString fieldText = kit::ToQString(text);
  TextControlWidget* control = WidgetOf(this);
  kit::RunOnQtThread([&] { control->SetText(fieldText); });
}

const char* BTextControl::Text() const {
  TextControlWidget* control = WidgetOf(this);
  return kit::CallOnQtThread([control] { return control->Text(); });
}

void BTextControl::SetLabel(const char* label) {
  BControl::SetLabel(label);
  const QString labelText = kit::ToQString(label);
  TextControlWidget* control = WidgetOf(this);
  kit::RunOnQtThread([&] { control->SetLabel(labelText); });
}

void BTextControl::SetDivider(float position) {
  TextControlWidget* control = WidgetOf(this);
  // Rounded to whole pixels, so 40.6 reads back as 41; the widget raises a negative position to 0.
  const int divider = static_cast<int>(std::lround(position));
  kit::RunOnQtThread([&] { control->SetDivider(divider); });
}

float BTextControl::Divider() const {
  TextControlWidget* control = WidgetOf(this);
  return kit::CallOnQtThread([control] { return static_cast<float>(control->Divider()); });
}
