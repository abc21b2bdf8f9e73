#pragma once
#include "Looper.h"

// Holds a looper's lock for as long as it lives: takes it when made, if the looper grants it (it does
// not once the looper is quitting), and gives it back when destroyed.
class BAutolock {
 public:
  explicit BAutolock(BLooper* looper) : fLooper(looper), fIsLocked(looper->Lock()) {}
  ~BAutolock() {
    if (fIsLocked) fLooper->Unlock();
  }
  BAutolock(const BAutolock&) = delete;
  BAutolock& operator=(const BAutolock&) = delete;

  bool IsLocked() const { return fIsLocked; }

 private:
  BLooper* fLooper;
  bool fIsLocked;
};
