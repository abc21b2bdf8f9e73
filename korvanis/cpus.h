#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanis {

// Where a CPU sits: `core` names its physical core by the lowest CPU number on that
// core (the start of its thread_siblings_list in /sys); `capacity` is the kernel's rating
// of the core where cores differ, as ARM's big and little ones do (cpu_capacity), else 0.
struct cpu_place {
    int cpu;
    int core;
    int capacity = 0;
};

// The CPUs the process may run on (its affinity mask, so taskset and cgroups count), one
// per physical core first, the fastest cores first, then their SMT siblings.
std::vector<int> usable_cpus();

// The same order from a described topology: the n-th CPU of each core comes after the
// (n-1)-th CPU of every core; among those, higher capacity first.
std::vector<int> order_by_core(std::vector<cpu_place> places);

// The processor's name from the text of /proc/cpuinfo: its "model name"; on ARM, which has
// none, its cores named from their implementer and part numbers ("ARM Cortex-A72", the
// numbers for a core not known here, "ARM Cortex-A55 + ARM Cortex-A76" for mixed cores);
// else the "uarch" of RISC-V; empty when there is none of these.
std::string processor_name(std::string_view cpuinfo);

// processor_name of this machine's /proc/cpuinfo.
std::string cpu_model();

// Binds the calling thread to one CPU; returns the reason when it cannot.
std::string pin_to(int cpu);

// Lets the calling thread run on any of `cpus` again, as before it was bound.
void allow(const std::vector<int>& cpus);

}  // namespace korvanis
