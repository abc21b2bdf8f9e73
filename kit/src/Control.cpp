/*
 * Keeps the label, value, enabled flag and model message behind a control, and turns an action on
 * it into a message posted to its window. The state sits in one heap block that lives as long as
 * the control. Invoke works on a copy of the model, so the same model can be sent again and again.
 */
#include "Control.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Message.h"
#include "QtThread.h"
#include "ViewData.h"
#include "ViewWidget.h"
#include "Window.h"

struct BControl::ControlData {
  std::string label;
  std::atomic<int32> value{B_CONTROL_OFF};
  std::atomic<bool> enabled{true};
  mutable std::mutex messageMutex;  // Invoke runs on the Qt thread, SetMessage on the caller's
  std::unique_ptr<BMessage> message;
};

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               Data::Make([] { return new ViewWidget; })) {}

// Takes ownership of `message`, which may be null. A null label becomes the empty string, so Label
// never returns null.
BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags, Data* data)
    : BView(frame, name, resizingMode, flags, data), fControlData(new ControlData) {
  fControlData->label = label ? label : "";
  fControlData->message.reset(message);
}

BControl::~BControl() { delete fControlData; }

void BControl::SetLabel(const char* label) {
  fControlData->label = label ? label : "";
  Invalidate();
}

const char* BControl::Label() const { return fControlData->label.c_str(); }

void BControl::SetValue(int32 value) {
  // exchange stores the new value and hands back the old one in a single step: going from 0 to 1
  // redraws, setting 1 again does not.
  if (fControlData->value.exchange(value) != value) Invalidate();
}

int32 BControl::Value() const { return fControlData->value.load(); }

void BControl::SetEnabled(bool enabled) {
  fControlData->enabled = enabled;
  kit::RunOnQtThread([&] { ViewData()->widget->setEnabled(enabled); });
}

bool BControl::IsEnabled() const { return fControlData->enabled.load(); }

void BControl::SetMessage(BMessage* message) {
  std::lock_guard lock(fControlData->messageMutex);
  fControlData->message.reset(message);
}

BMessage* BControl::Message() const {
  std::lock_guard lock(fControlData->messageMutex);
  return fControlData->message.get();
}

uint32 BControl::Command() const {
  std::lock_guard lock(fControlData->messageMutex);
  return fControlData->message ? fControlData->message->what : 0;
}

status_t BControl::Invoke(BMessage* message) {
  BMessage copy;
  {
    std::lock_guard lock(fControlData->messageMutex);
    // A message passed in goes before the stored one. With neither, nothing is posted.
    const BMessage* source = message ? message : fControlData->message.get();
    if (!source) return B_BAD_VALUE;
    // Copied while the lock is held, because SetMessage frees the message it replaces.
    copy = *source;
  }
  BWindow* window = Window();
  if (!window) return B_NO_INIT;
  copy.AddPointer("source", this);
  copy.AddInt32("be:value", Value());
  return window->PostMessage(&copy);
}
