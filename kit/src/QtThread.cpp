#include "QtThread.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {
namespace {

// Work for the Qt thread waits in a queue of the kit's own; a Qt event per piece of work only wakes
// the Qt thread, in turn with Qt's other events, to run the next one. The hand-over goes through the
// gate's mutex, not through Qt's internals, so it is as plain to a race detector as to a reader.
class Waker : public QObject {
 public:
  bool event(QEvent* event) override;
};

struct Gate {
  std::mutex mutex;
  std::condition_variable done;
  bool qtGone = true;
  std::deque<std::function<void()>> work;
  Waker* waker = nullptr;  // Qt thread: made with the Qt thread, deleted when Qt goes
};

// Never destroyed: threads parked after Qt went may still hold it when the process exits.
Gate& TheGate() {
  static Gate* gate = new Gate;
  return *gate;
}

std::atomic<bool> gQtThreadKnown{false};
std::atomic<std::thread::id> gQtThread;

struct Job {
  std::function<void()> work;
  bool done = false;
  std::exception_ptr error;
};

[[noreturn]] void Park() {
  for (;;) pause();
}

bool Waker::event(QEvent* event) {
  bool wakes = false;
  std::function<void()> next;
  {
    // Taken first: the event was made under it, in the thread that queued the work.
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    wakes = event->type() == QEvent::User;
    if (wakes && !gate.work.empty()) {
      next = std::move(gate.work.front());
      gate.work.pop_front();
    }
  }
  if (!wakes) return QObject::event(event);
  if (next) next();
  return true;
}

// The gate's mutex is held.
void Queue(Gate& gate, std::function<void()> work) {
  gate.work.push_back(std::move(work));
  QCoreApplication::postEvent(gate.waker, new QEvent(QEvent::User));
}

}  // namespace

void SetQtThread() {
  gQtThread = std::this_thread::get_id();
  gQtThreadKnown.store(true, std::memory_order_release);
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  gate.qtGone = false;
  if (!gate.waker) gate.waker = new Waker;
}

void QtThreadGone() {
  Gate& gate = TheGate();
  std::deque<std::function<void()>> dropped;
  Waker* waker = nullptr;
  {
    std::lock_guard lock(gate.mutex);
    gate.qtGone = true;
    dropped.swap(gate.work);
    std::swap(waker, gate.waker);
    gate.done.notify_all();
  }
  delete waker;  // with the events that were to wake it
}

bool IsQtThread() { return !gQtThreadKnown.load(std::memory_order_acquire) || IsKnownQtThread(); }

bool IsKnownQtThread() {
  return gQtThreadKnown.load(std::memory_order_acquire) && std::this_thread::get_id() == gQtThread.load();
}

void RunOnQtThread(const std::function<void()>& work) {
  if (IsQtThread()) {
    work();
    return;
  }
  Gate& gate = TheGate();
  auto job = std::make_shared<Job>();
  job->work = work;
  std::unique_lock lock(gate.mutex);
  if (gate.qtGone) {
    lock.unlock();
    Park();
  }
  Queue(gate, [job] {
    try {
      job->work();
    } catch (...) {
      job->error = std::current_exception();
    }
    Gate& g = TheGate();
    std::lock_guard l(g.mutex);
    job->done = true;
    g.done.notify_all();
  });
  gate.done.wait(lock, [&] { return job->done || gate.qtGone; });
  if (!job->done) {
    lock.unlock();
    Park();
  }
  lock.unlock();
  if (job->error) std::rethrow_exception(job->error);
}

void PostToQtThread(std::function<void()> work) {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  if (gate.qtGone) return;
  Queue(gate, std::move(work));
}

}  // namespace kit
