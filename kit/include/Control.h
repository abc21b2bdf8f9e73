#pragma once
#include "View.h"

class BMessage;

// A view the user acts on; when invoked it posts a copy of its message to its window.
class BControl : public BView {
 public:
  BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
           uint32 flags);
  virtual ~BControl();

  virtual void SetLabel(const char* label);
  const char* Label() const;
  virtual void SetValue(int32 value);
  int32 Value() const;
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;

  void SetMessage(BMessage* message);  // takes ownership
  BMessage* Message() const;
  uint32 Command() const;
  virtual status_t Invoke(BMessage* message = nullptr);

 protected:
  BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
           uint32 flags, Data* data);

 private:
  struct ControlData;
  ControlData* fControlData;
};
