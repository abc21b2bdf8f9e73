#pragma once
// Waiting for what a server shows, without sleeping a guessed time.

#include <chrono>
#include <thread>

namespace collector_test {

// Waits, 20 s at most (a loaded machine), for what the collector shows to come true. The answer
// is that of the last look: looking once more could see a later state.
template <class condition> bool eventually(condition holds)
{
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(1)))
    if (holds())
      return true;
  return false;
}

} // namespace collector_test
