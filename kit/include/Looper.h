#pragma once
#include <memory>

#include "Handler.h"

// A handler with a message queue and a thread that drains it. Which hook runs on which thread, and
// what may be called from where: kit/THREADS.md.
class BLooper : public BHandler {
 public:
  explicit BLooper(const char* name = nullptr);
  virtual ~BLooper();

  status_t PostMessage(uint32 command);
  status_t PostMessage(BMessage* message);  // the message is copied

  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  virtual void MessageReceived(BMessage* message);
  virtual bool QuitRequested();  // consents
  virtual thread_id Run();       // starts the looper's own thread
  virtual void Quit();           // ends the loop and disposes of the looper

  bool Lock();  // recursive; once the looper is quitting, false but to the thread that holds it
  void Unlock();
  bool IsLocked() const;  // by the calling thread
  thread_id Thread() const;
  BMessage* CurrentMessage() const;

 protected:
  struct LooperData;
  // Work queued for the Qt thread holds it weakly, and is dropped once the looper has gone.
  std::shared_ptr<LooperData> fLooperData;

 private:
  friend class BApplication;
};
