/*
 * Keeps one process-wide list of window pointers and one application pointer behind a single
 * mutex. The registry owns none of them: a pointer from WindowsNow or WindowAt is no longer
 * covered by the lock once the call returns, while the callbacks of ForEachWindow and WithWindow
 * run under it.
 */
#include "WindowRegistry.h"

#include <algorithm>
#include <mutex>

#include "AppDefs.h"
#include "Looper.h"

namespace kit {
namespace {

struct Registry {
  // Not recursive: a callback that calls back into the registry on the same thread would lock it
  // twice.
  std::mutex mutex;
  std::vector<BWindow*> windows;
  BLooper* application = nullptr;
};

// Never destroyed: a window thread left running at exit may still unregister.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void AddWindow(BWindow* window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.windows.push_back(window);
}

void RemoveWindow(BWindow* window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto& windows = registry.windows;
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

std::vector<BWindow*> WindowsNow() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.windows;
}

int32 CountWindows() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return static_cast<int32>(registry.windows.size());
}

// The count may change between CountWindows and this call, so an index past the end gives null.
BWindow* WindowAt(int32 index) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (index < 0 || index >= static_cast<int32>(registry.windows.size())) return nullptr;
  return registry.windows[index];
}

void ForEachWindow(const std::function<void(BWindow*)>& visit) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (BWindow* window : registry.windows) visit(window);
}

// The pointer is only compared, not followed, so it may be one whose window has already been
// removed.
bool WithWindow(BWindow* window, const std::function<void()>& visit) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto& windows = registry.windows;
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) return false;
  visit();
  return true;
}

void SetApplication(BLooper* application) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.application = application;
}

void AskApplicationToQuit() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (registry.application) registry.application->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace kit
