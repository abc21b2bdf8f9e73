#include "cpus.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <utility>

namespace korvanis {
namespace {

// Without a described topology every CPU counts as a core of its own.
int first_sibling(int cpu)
{
    std::ifstream file("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
    int first = 0;
    return file >> first ? first : cpu;
}

}  // namespace

std::vector<int> order_by_core(std::vector<cpu_place> places)
{
    std::sort(places.begin(), places.end(), [](const cpu_place& x, const cpu_place& y) { return x.cpu < y.cpu; });
    std::map<int, int> seen_on_core;
    std::vector<std::pair<int, int>> ranked;  // sibling rank, CPU
    for (const cpu_place& place : places)
        ranked.emplace_back(seen_on_core[place.core]++, place.cpu);
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> order;
    for (const auto& [rank, cpu] : ranked)
        order.push_back(cpu);
    return order;
}

std::vector<int> usable_cpus()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return {};
    std::vector<cpu_place> places;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            places.push_back({cpu, first_sibling(cpu)});
    return order_by_core(std::move(places));
}

std::string cpu_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string key = "model name";
    for (std::string line; std::getline(cpuinfo, line);) {
        const std::size_t colon = line.find(':');
        if (line.rfind(key, 0) == 0 && colon != std::string::npos)
            return line.substr(std::min(line.size(), colon + 2));
    }
    return {};
}

void allow(const std::vector<int>& cpus)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int cpu : cpus)
        if (cpu >= 0 && cpu < CPU_SETSIZE)
            CPU_SET(cpu, &mask);
    if (CPU_COUNT(&mask) > 0)
        pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
}

std::string pin_to(int cpu)
{
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return "no such CPU";
    cpu_set_t mask;
    CPU_ZERO(&mask);
    CPU_SET(cpu, &mask);
    const int error = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace korvanis
