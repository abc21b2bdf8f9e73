/*
 * Decides which CPUs to use and in what order, names the processor, and binds threads. usable_cpus
 * reads the affinity mask and each CPU's place in /sys and passes them to order_by_core; cpu_model
 * passes /proc/cpuinfo to processor_name. Those two work only on what they are given. usable_cpus
 * reads the calling thread's mask, so it has to run before pin_to on that thread, or it finds just
 * the one CPU; its list is also what allow can take to undo the binding.
 */
#include "cpus.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <tuple>
#include <utility>

namespace korvanis {
namespace {

std::string cpu_folder(int cpu) { return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/"; }

// Without a described topology every CPU counts as a core of its own.
int first_sibling(int cpu)
{
    // Reading an int stops at the first character that is no digit, so "2,10" and "2-3" both give
    // 2.
    std::ifstream file(cpu_folder(cpu) + "topology/thread_siblings_list");
    int first = 0;
    return file >> first ? first : cpu;
}

// Without a rating every CPU gets 0, and the order then falls back on CPU numbers.
int capacity(int cpu)
{
    std::ifstream file(cpu_folder(cpu) + "cpu_capacity");
    int rating = 0;
    return file >> rating ? rating : 0;
}

struct arm_core {
    int implementer;
    int part;
    const char* name;
};

// The MIDR numbers of the common cores, as the vendors' manuals give them.
constexpr arm_core arm_cores[] = {
    {0x41, 0xd03, "ARM Cortex-A53"},         {0x41, 0xd04, "ARM Cortex-A35"},  {0x41, 0xd05, "ARM Cortex-A55"},
    {0x41, 0xd07, "ARM Cortex-A57"},         {0x41, 0xd08, "ARM Cortex-A72"},  {0x41, 0xd09, "ARM Cortex-A73"},
    {0x41, 0xd0a, "ARM Cortex-A75"},         {0x41, 0xd0b, "ARM Cortex-A76"},  {0x41, 0xd0c, "ARM Neoverse-N1"},
    {0x41, 0xd0d, "ARM Cortex-A77"},         {0x41, 0xd40, "ARM Neoverse-V1"}, {0x41, 0xd41, "ARM Cortex-A78"},
    {0x41, 0xd44, "ARM Cortex-X1"},          {0x41, 0xd46, "ARM Cortex-A510"}, {0x41, 0xd47, "ARM Cortex-A710"},
    {0x41, 0xd48, "ARM Cortex-X2"},          {0x41, 0xd49, "ARM Neoverse-N2"}, {0x41, 0xd4b, "ARM Cortex-A78C"},
    {0x41, 0xd4d, "ARM Cortex-A715"},        {0x41, 0xd4e, "ARM Cortex-X3"},   {0x41, 0xd4f, "ARM Neoverse-V2"},
    {0x41, 0xd80, "ARM Cortex-A520"},        {0x41, 0xd81, "ARM Cortex-A720"}, {0x41, 0xd82, "ARM Cortex-X4"},
    {0x41, 0xd84, "ARM Neoverse-V3"},        {0x41, 0xd8e, "ARM Neoverse-N3"}, {0x46, 0x001, "Fujitsu A64FX"},
    {0x48, 0xd01, "HiSilicon TaiShan v110"}, {0x4e, 0x004, "NVIDIA Carmel"},   {0x51, 0x001, "Qualcomm Oryon"},
    {0x61, 0x022, "Apple Icestorm"},         {0x61, 0x023, "Apple Firestorm"}, {0x61, 0x032, "Apple Blizzard"},
    {0x61, 0x033, "Apple Avalanche"},        {0xc0, 0xac3, "Ampere-1"},        {0xc0, 0xac4, "Ampere-1a"},
};

constexpr std::pair<int, const char*> arm_implementers[] = {
    {0x41, "ARM"},    {0x42, "Broadcom"}, {0x43, "Cavium"}, {0x46, "Fujitsu"}, {0x48, "HiSilicon"},
    {0x4e, "NVIDIA"}, {0x51, "Qualcomm"}, {0x61, "Apple"},  {0xc0, "Ampere"},
};

std::string hex(int value)
{
    char text[16];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
    return "0x" + std::string(text, end);
}

// Falls back in steps: an unlisted part 0xd99 of implementer 0x41 becomes "ARM part 0xd99", and an
// unlisted implementer is given by number too.
std::string arm_core_name(int implementer, int part)
{
    for (const arm_core& core : arm_cores)
        if (core.implementer == implementer && core.part == part)
            return core.name;
    for (const auto& [number, name] : arm_implementers)
        if (number == implementer)
            return std::string(name) + " part " + hex(part);
    return "implementer " + hex(implementer) + " part " + hex(part);
}

// "0x41" as cpuinfo writes the MIDR fields; -1 when it is not a number.
int hex_field(std::string_view text)
{
    // from_chars takes no "0x" prefix, even in base 16.
    if (text.rfind("0x", 0) == 0)
        text.remove_prefix(2);
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be used up, so "0xd03x" gives -1, as do an empty field and one too large
    // for an int.
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

}  // namespace

std::string processor_name(std::string_view cpuinfo)
{
    std::vector<std::string> cores;
    std::string uarch;
    int implementer = -1;
    while (!cpuinfo.empty()) {
        // The last line may lack a newline: find then returns npos, and the two min calls keep
        // both cuts within the text.
        const std::size_t end = std::min(cpuinfo.find('\n'), cpuinfo.size());
        const std::string_view line = cpuinfo.substr(0, end);
        cpuinfo.remove_prefix(std::min(end + 1, cpuinfo.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        // Keys are padded with tabs before the colon. For a blank key npos + 1 wraps to 0, which
        // leaves it empty.
        key = key.substr(0, key.find_last_not_of(" \t") + 1);
        std::string_view value = line.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (key == "model name")
            return std::string(value);
        if (key == "uarch" && uarch.empty())
            uarch = value;
        if (key == "CPU implementer")
            implementer = hex_field(value);
        // Relies on the implementer line coming before the part line, and keeps its value for
        // later CPUs until another replaces it.
        if (key == "CPU part" && implementer >= 0 && hex_field(value) >= 0) {
            const std::string name = arm_core_name(implementer, hex_field(value));
            // Equal cores are named once, in the order they first appear.
            if (std::find(cores.begin(), cores.end(), name) == cores.end())
                cores.push_back(name);
        }
    }
    std::string names;
    for (const std::string& core : cores)
        names += (names.empty() ? "" : " + ") + core;
    return names.empty() ? uarch : names;
}

// Ranks each CPU among those of its core, then sorts by rank, capacity and number. CPUs 0 to 3 on
// cores 0, 0, 2, 2 get ranks 0, 1, 0, 1 and, with equal capacities, come out as 0, 2, 1, 3.
std::vector<int> order_by_core(std::vector<cpu_place> places)
{
    // Ranks are handed out in this order, so the lowest CPU of a core gets rank 0 however the
    // places arrive.
    std::sort(places.begin(), places.end(), [](const cpu_place& x, const cpu_place& y) { return x.cpu < y.cpu; });
    std::map<int, int> seen_on_core;
    std::vector<std::tuple<int, int, int>> ranked;  // sibling rank, capacity negated, CPU
    for (const cpu_place& place : places)
        ranked.emplace_back(seen_on_core[place.core]++, -place.capacity, place.cpu);
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> order;
    for (const auto& [rank, rating, cpu] : ranked)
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
            places.push_back({cpu, first_sibling(cpu), capacity(cpu)});
    return order_by_core(std::move(places));
}

std::string cpu_model()
{
    std::ifstream file("/proc/cpuinfo");
    std::ostringstream text;
    text << file.rdbuf();
    return processor_name(text.str());
}

void allow(const std::vector<int>& cpus)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int cpu : cpus)
        if (cpu >= 0 && cpu < CPU_SETSIZE)
            CPU_SET(cpu, &mask);
    // An empty mask would be refused, so with no valid CPU in the list the thread's affinity stays
    // as it is.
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
    // The pthread call returns the error number itself instead of setting errno; an empty string
    // means the thread is bound.
    const int error = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace korvanis
