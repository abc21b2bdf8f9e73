#include "Looper.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QTimer>
#include <cassert>
#include <future>

#include "AppDefs.h"
#include "DroppedException.h"
#include "LooperData.h"
#include "QtThread.h"

namespace kit {

void Completion::Signal() {
  {
    std::lock_guard lock(fMutex);
    fIsDone = true;
    fDone.notify_all();
  }
  PostToQtThread([] {});  // wakes a Qt thread that waits for this while handling events
}

void Completion::Wait() {
  std::unique_lock lock(fMutex);
  fDone.wait(lock, [this] { return fIsDone; });
}

bool Completion::IsDone() {
  std::lock_guard lock(fMutex);
  return fIsDone;
}

}  // namespace kit

// ---- lock
//
// Whoever notifies a condition variable here holds its mutex: the thread it wakes may dispose of the
// looper, condition variable included, as soon as it runs.

BLooper::LooperData::~LooperData() {
  std::unique_lock lock(lockMutex);
  quitting = true;
  lockFree.notify_all();
  lockFree.wait(lock, [this] { return lockWaiters == 0; });
}

namespace {

// The Qt thread never waits for a lock another thread holds: that thread, a window's, may be waiting
// for the Qt thread.
void AssertNotQtThreadBlocking() {
  assert(!kit::IsKnownQtThread() && "the Qt thread would wait for a window's lock");
}

}  // namespace

void BLooper::LooperData::Lock() {
  std::unique_lock lock(lockMutex);
  const auto self = std::this_thread::get_id();
  lockFree.wait(lock, [&] { return lockCount == 0 || lockOwner == self; });
  lockOwner = self;
  ++lockCount;
}

// The thread that holds the lock takes it again even once the looper is quitting: a handler, or the
// disposal, on the looper's own way out.
bool BLooper::LooperData::LockUnlessQuitting() {
  std::unique_lock lock(lockMutex);
  const auto self = std::this_thread::get_id();
  if (lockCount > 0 && lockOwner == self) {
    ++lockCount;
    return true;
  }
  if (!quitting && lockCount != 0) {
    AssertNotQtThreadBlocking();
    ++lockWaiters;
    lockFree.wait(lock, [&] { return quitting || lockCount == 0; });
    --lockWaiters;
    if (quitting) lockFree.notify_all();  // the looper's disposal may be waiting for the last waiter
  }
  if (quitting) return false;
  lockOwner = self;
  ++lockCount;
  return true;
}

bool BLooper::LooperData::TryLock() {
  std::lock_guard lock(lockMutex);
  const auto self = std::this_thread::get_id();
  if (lockCount != 0 && lockOwner != self) return false;
  lockOwner = self;
  ++lockCount;
  return true;
}

void BLooper::LooperData::Unlock() {
  std::lock_guard lock(lockMutex);
  if (lockCount == 0 || lockOwner != std::this_thread::get_id()) return;
  if (--lockCount > 0) return;
  lockOwner = {};
  lockFree.notify_all();
}

bool BLooper::LooperData::HeldHere() {
  std::lock_guard lock(lockMutex);
  return lockCount > 0 && lockOwner == std::this_thread::get_id();
}

void BLooper::LooperData::ReleaseAll() {
  std::lock_guard lock(lockMutex);
  if (lockOwner != std::this_thread::get_id()) return;
  lockCount = 0;
  lockOwner = {};
  lockFree.notify_all();
}

void BLooper::LooperData::MarkQuitting() {
  std::lock_guard lock(lockMutex);
  quitting = true;
  lockFree.notify_all();
}

// ---- queue

bool BLooper::LooperData::Push(std::unique_ptr<BMessage> message) {
  {
    std::lock_guard lock(queueMutex);
    if (toldToQuit || closing) return false;
    queue.push_back(std::move(message));
    if (!onQtThread) queueReady.notify_one();
  }
  if (onQtThread) kit::PostToQtThread(DispatchOneIfAlive());
  return true;
}

std::unique_ptr<BMessage> BLooper::LooperData::PopWait() {
  std::unique_lock lock(queueMutex);
  queueReady.wait(lock, [this] { return toldToQuit || !queue.empty(); });
  if (toldToQuit) return nullptr;
  auto message = std::move(queue.front());
  queue.pop_front();
  busy = true;
  return message;
}

std::unique_ptr<BMessage> BLooper::LooperData::PopNow() {
  std::lock_guard lock(queueMutex);
  if (toldToQuit || queue.empty()) return nullptr;
  auto message = std::move(queue.front());
  queue.pop_front();
  return message;
}

void BLooper::LooperData::HandlerDone() {
  std::lock_guard lock(queueMutex);
  busy = false;
}

bool BLooper::LooperData::TellToQuit() {
  MarkQuitting();
  std::lock_guard lock(queueMutex);
  const bool wasBusy = busy;
  toldToQuit = true;
  queueReady.notify_all();
  return wasBusy;
}

// A failure inside a handler abandons that one message; the looper goes on.
void BLooper::LooperData::Dispatch(BMessage* message) {
  try {
    looper->DispatchMessage(message, looper);
  } catch (...) {
    kit::ReportDroppedInHandler(Title(), message->what, std::current_exception());
  }
}

void BLooper::LooperData::Loop() {
  while (auto message = PopWait()) {
    Lock();
    current = message.get();
    Dispatch(message.get());
    current = nullptr;
    message.reset();
    const bool quit = quitFromHandler;
    Unlock();
    HandlerDone();
    if (quit) break;
  }
  std::shared_ptr<kit::Completion> done = ended;
  Lock();
  delete looper;
  done->Signal();
}

void BLooper::LooperData::DispatchOneOnQtThread() {
  if (closing) return;
  // The Qt thread never waits for a lock another thread holds: try again shortly.
  if (!TryLock()) {
    QTimer::singleShot(1, DispatchOneIfAlive());
    return;
  }
  if (auto message = PopNow()) {
    BMessage* outer = current;
    current = message.get();
    Dispatch(message.get());
    current = outer;
  }
  Unlock();
}

std::function<void()> BLooper::LooperData::DispatchOneIfAlive() {
  return [alive = weak_from_this()] {
    if (const std::shared_ptr<LooperData> data = alive.lock()) data->DispatchOneOnQtThread();
  };
}

// ---- BLooper

BLooper::BLooper(const char* name) : BHandler(name), fLooperData(std::make_shared<LooperData>(this)) {
  SetLooper(this);
}

BLooper::~BLooper() { fLooperData->ReleaseAll(); }

status_t BLooper::PostMessage(uint32 command) {
  BMessage message(command);
  return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message) {
  if (!message) return B_BAD_VALUE;
  return fLooperData->Push(std::make_unique<BMessage>(*message)) ? B_OK : B_ERROR;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
  if (!handler) handler = this;
  if (message->what == B_QUIT_REQUESTED && handler == this) {
    if (QuitRequested()) Quit();
    return;
  }
  handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }

bool BLooper::QuitRequested() { return true; }

thread_id BLooper::Run() {
  LooperData* data = fLooperData.get();
  if (data->onQtThread || data->running.exchange(true)) return data->thread;
  // Once the thread runs, it may dispose of the looper at any time: its id comes back through the promise.
  std::promise<thread_id> started;
  std::future<thread_id> id = started.get_future();
  std::thread([data, &started] {
    data->thread = static_cast<thread_id>(syscall(SYS_gettid));
    data->threadStdId = std::this_thread::get_id();
    started.set_value(data->thread);
    data->Loop();
  }).detach();
  return id.get();
}

// From the looper's own thread the looper goes once the current handler returns. From another thread
// the caller waits until it has gone, except on the Qt thread, which never waits for a looper's thread.
void BLooper::Quit() {
  LooperData* data = fLooperData.get();
  if (!data->running) {
    delete this;
    return;
  }
  if (data->OnOwnThread()) {
    data->quitFromHandler = true;
    data->MarkQuitting();
    return;
  }
  std::shared_ptr<kit::Completion> done = data->ended;
  const bool held = data->HeldHere();
  data->TellToQuit();
  if (held) data->ReleaseAll();
  if (!kit::IsQtThread()) done->Wait();
}

bool BLooper::Lock() { return fLooperData->LockUnlessQuitting(); }

void BLooper::Unlock() { fLooperData->Unlock(); }

bool BLooper::IsLocked() const { return fLooperData->HeldHere(); }

thread_id BLooper::Thread() const { return fLooperData->thread; }

BMessage* BLooper::CurrentMessage() const { return fLooperData->current; }
