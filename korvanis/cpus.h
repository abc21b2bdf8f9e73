#pragma once

#include <string>
#include <vector>

namespace korvanis {

// Where a CPU sits: `core` names its physical core by the lowest CPU number on that
// core (the start of its thread_siblings_list in /sys).
struct cpu_place {
    int cpu;
    int core;
};

// The CPUs the process may run on (its affinity mask, so taskset and cgroups count), one
// per physical core first, then their SMT siblings.
std::vector<int> usable_cpus();

// The same order from a described topology: the n-th CPU of each core comes after the
// (n-1)-th CPU of every core.
std::vector<int> order_by_core(std::vector<cpu_place> places);

// The processor's name as /proc/cpuinfo gives it; empty when it does not.
std::string cpu_model();

// Binds the calling thread to one CPU; returns the reason when it cannot.
std::string pin_to(int cpu);

// Lets the calling thread run on any of `cpus` again, as before it was bound.
void allow(const std::vector<int>& cpus);

}  // namespace korvanis
