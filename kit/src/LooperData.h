#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Looper.h"
#include "Message.h"

namespace kit {

// Set once the looper's thread has disposed of the looper; outlives the looper.
class Completion {
 public:
  void Signal();
  void Wait();
  bool IsDone();

 private:
  std::mutex fMutex;
  std::condition_variable fDone;
  bool fIsDone = false;
};

}  // namespace kit

struct BLooper::LooperData : std::enable_shared_from_this<BLooper::LooperData> {
  explicit LooperData(BLooper* owner) : looper(owner) {}
  // Waits until no thread waits for the lock any more: they have all been told the looper is going.
  ~LooperData();

  // The looper's lock, recursive; the owner may give it up whole (Quit from another thread).
  void Lock();                // for the looper's own thread, which locks it to dispose of it
  bool LockUnlessQuitting();  // BLooper::Lock: false once the looper is quitting, unless held here
  bool TryLock();
  void Unlock();
  bool HeldHere();
  void ReleaseAll();
  void MarkQuitting();  // wakes the threads that wait for the lock: they give up

  // The queue. A looper that has been told to quit takes no more messages.
  bool Push(std::unique_ptr<BMessage> message);
  std::unique_ptr<BMessage> PopWait();  // null once told to quit; marks the looper busy
  std::unique_ptr<BMessage> PopNow();   // null when empty or told to quit
  void HandlerDone();
  // Tells the looper to quit; returns whether it was busy in a handler at that moment.
  bool TellToQuit();

  void Loop();  // the looper's own thread
  void DispatchOneOnQtThread();
  // DispatchOneOnQtThread as work for the Qt thread, which does nothing once the looper has gone.
  std::function<void()> DispatchOneIfAlive();
  // Delivers `message`; an exception the handler lets out is reported and dropped.
  void Dispatch(BMessage* message);
  bool OnOwnThread() const { return std::this_thread::get_id() == threadStdId.load(); }
  std::string Title() const {
    return title ? title() : std::string(looper->Name() ? looper->Name() : "");
  }

  BLooper* const looper;

  std::mutex lockMutex;
  std::condition_variable lockFree;
  std::thread::id lockOwner;
  int lockCount = 0;
  int lockWaiters = 0;
  bool quitting = false;  // under lockMutex

  std::mutex queueMutex;
  std::condition_variable queueReady;
  std::deque<std::unique_ptr<BMessage>> queue;
  bool toldToQuit = false;
  bool busy = false;

  bool onQtThread = false;  // the application: handled on the Qt thread, no thread of its own
  std::atomic<bool> closing{false};
  std::atomic<bool> running{false};
  std::atomic<bool> quitFromHandler{false};
  std::atomic<thread_id> thread{-1};
  std::atomic<std::thread::id> threadStdId;
  BMessage* current = nullptr;
  std::function<std::string()> title;  // how reports name the looper; its name unless set
  std::shared_ptr<kit::Completion> ended = std::make_shared<kit::Completion>();
};
