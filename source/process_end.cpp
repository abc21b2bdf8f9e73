/*
 * Runs registered actions at either kind of ending: each is handed to atexit and also listed for a
 * terminate handler.
 */
#include "process_end.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace {

std::mutex ACTIONS_MUTEX;
std::vector<void (*)()> *ACTIONS = nullptr; // never destroyed: needed after static destructors
std::terminate_handler FORMER_TERMINATE = nullptr;

[[noreturn]] void END_ON_TERMINATE()
{
  std::vector<void (*)()> TO_DO;
  {
    const std::lock_guard LOCK(ACTIONS_MUTEX);
    // Copied so that the lock is free while the actions run; one that registers another would
    // otherwise deadlock.
    TO_DO = *ACTIONS;
  }
  for (auto ACTION = TO_DO.rbegin(); ACTION != TO_DO.rend(); ++ACTION)
    (*ACTION)();
  if (FORMER_TERMINATE != nullptr)
    FORMER_TERMINATE();
  std::abort();
}

} // namespace

void AT_PROCESS_END(void (*ACTION)())
{
  const std::lock_guard LOCK(ACTIONS_MUTEX);
  if (ACTIONS == nullptr) {
    ACTIONS = new std::vector<void (*)()>;
    FORMER_TERMINATE = std::set_terminate(END_ON_TERMINATE);
  }
  ACTIONS->push_back(ACTION);
  std::atexit(ACTION);
}
