#pragma once
#include "SupportDefs.h"

class BLooper;
class BMessage;

// Something that receives messages; a looper delivers them to it.
class BHandler {
 public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();

  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const;
  const char* Name() const;
  void SetName(const char* name);

 protected:
  void SetLooper(BLooper* looper);  // the looper that delivers this handler's messages

 private:
  friend class BLooper;
  struct Data;
  Data* fHandlerData;
};
