#pragma once
// Qt lives on one thread (the one that made the application object). Window threads reach widgets only
// through these calls; the Qt thread itself never waits for another thread.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kit {

// The calling thread becomes the Qt thread; calls from other threads are run again.
void SetQtThread();
// Qt is about to go: calls from other threads that are still waiting, or come later, never return
// (their threads are left to end with the process).
void QtThreadGone();
bool IsQtThread();       // also true while there is no Qt thread yet
bool IsKnownQtThread();  // only on the thread that made an application object

// Runs `work` on the Qt thread and returns when it is done; at once when already there.
// An exception thrown by `work` is thrown again in the caller.
void RunOnQtThread(const std::function<void()>& work);

// Queues `work` for the Qt thread and returns at once.
void PostToQtThread(std::function<void()> work);

template <class F>
auto CallOnQtThread(F&& work) -> decltype(work()) {
  using Result = decltype(work());
  if constexpr (std::is_void_v<Result>) {
    RunOnQtThread(std::forward<F>(work));
  } else {
    if (IsQtThread()) return work();
    std::optional<Result> result;
    RunOnQtThread([&] { result.emplace(work()); });
    return std::move(*result);
  }
}

}  // namespace kit
