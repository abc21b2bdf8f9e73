#include "QtThread.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable done;
  bool qtGone = true;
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

}  // namespace

void SetQtThread() {
  gQtThread = std::this_thread::get_id();
  gQtThreadKnown.store(true, std::memory_order_release);
  std::lock_guard lock(TheGate().mutex);
  TheGate().qtGone = false;
}

void QtThreadGone() {
  Gate& gate = TheGate();
  {
    std::lock_guard lock(gate.mutex);
    gate.qtGone = true;
  }
  gate.done.notify_all();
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
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [job] {
        try {
          job->work();
        } catch (...) {
          job->error = std::current_exception();
        }
        Gate& g = TheGate();
        {
          std::lock_guard l(g.mutex);
          job->done = true;
        }
        g.done.notify_all();
      },
      Qt::QueuedConnection);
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
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace kit
