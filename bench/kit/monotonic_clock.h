#pragma once
// The clock the start-up bench reads on both sides of a launch: the launcher before it starts the
// program, the program at its first frame. Both must read the same one.
#include <ctime>

inline long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
