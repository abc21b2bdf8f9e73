#pragma once
// Waiting for a state: CONDITION is checked, and STEP done between the checks (let Qt work, or
// sleep a little), until CONDITION holds; false after 20 seconds.

#include <chrono>
#include <functional>

inline bool WAIT_UNTIL(const std::function<bool()> &CONDITION, const std::function<void()> &STEP)
{
  const auto DEADLINE = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!CONDITION()) {
    if (std::chrono::steady_clock::now() > DEADLINE)
      return false;
    STEP();
  }
  return true;
}
