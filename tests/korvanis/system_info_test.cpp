// The system's description read from a small fixture tree in place of /proc, /sys and /etc.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture_tree.h"
#include "system_info.h"

namespace {

// Checks korvanis::describe_system against a made-up machine. Relative paths and their texts are
// handed to a fixture_tree, whose root the function reads in place of the real one, and the JSON
// it returns is compared whole with a literal. One tree describes a full machine, with its
// topology files generated per CPU, and the other holds little more than a processor entry. A
// separate table of cases covers korvanis::parse_cpu_list, including malformed lists.
struct fixture_file {
    const char* path;
    const char* text;
};

// Two sockets of two cores with two threads each, one CPU left out of the mask, under a hypervisor.
const fixture_file two_sockets[] = {
    {"proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
                     "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 4\n"
                     "flags\t\t: fpu sse2 avx2 hypervisor\n\n"
                     "processor\t: 1\nvendor_id\t: Other\nmodel name\t: not the first\n\n"},
    {"proc/meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\n"},
    {"proc/self/status", "Name:\tkorvanis\nCpus_allowed:\tef\nCpus_allowed_list:\t0-3,5-7\n"},
    {"proc/sys/kernel/osrelease", "6.1.0-13-amd64\n"},
    {"etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"},
    {"sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n"},
    {"sys/devices/system/node/online", "0-1\n"},
    {"sys/devices/system/cpu/online", "0-7\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/level", "1\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/type", "Data\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/size", "32K\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/shared_cpu_list", "0,4\n"},
    {"sys/devices/system/cpu/cpu0/cache/index1/level", "3\n"},
    {"sys/devices/system/cpu/cpu0/cache/index1/type", "Unified\n"},
    {"sys/devices/system/cpu/cpu0/cache/index1/size", "22M\n"},
    {"sys/devices/system/cpu/cpu0/cache/index1/shared_cpu_list", "0-1,4-5\n"},
};

// CPUs n and n + 4 are the two threads of core n % 4, as x86 firmware numbers them; cores 0 and 1
// sit on socket 0, cores 2 and 3 on socket 1.
void add_topology(std::vector<std::pair<std::string, std::string>>& files)
{
    // CPU 6, for example, is on core 2: package 1, core_id 0, siblings "2,6".
    for (int cpu = 0; cpu < 8; ++cpu) {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const int core = cpu % 4;
        files.emplace_back(folder + "physical_package_id", std::to_string(core / 2) + "\n");
        // The ids restart on each socket, so 0 and 1 both occur twice. Counting core_id alone
        // would give two cores where the expected count is four.
        files.emplace_back(folder + "core_id", std::to_string(core % 2) + "\n");
        files.emplace_back(folder + "thread_siblings_list", std::to_string(core) + "," + std::to_string(core + 4) + "\n");
    }
}

TEST(system_info, DescribesTheFixtureMachine)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const fixture_file& file : two_sockets)
        files.emplace_back(file.path, file.text);
    add_topology(files);
    const fixture_tree tree(files);
    // The values follow from the files: the allowed list 0-3,5-7 has 7 CPUs, 16384000 kB times
    // 1024 is 16777216000 bytes, 22M is 22 times 1048576 or 23068672, and "0-1,4-5" is shared by
    // 4. The processor details come from the first cpuinfo entry, not from the second with its
    // other vendor, and the huge page setting is the bracketed word.
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json({
        "processor": {"model_name": "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz", "vendor": "GenuineIntel",
                      "family": 6, "model": 85, "stepping": 4, "cpus": 7, "online_cpus": 8, "cores": 4,
                      "threads_per_core": 2, "sockets": 2, "numa_nodes": 2},
        "caches": [{"level": 1, "type": "Data", "bytes": 32768, "shared_by": 2},
                   {"level": 3, "type": "Unified", "bytes": 23068672, "shared_by": 4}],
        "memory": {"bytes": 16777216000, "transparent_huge_pages": "madvise"},
        "kernel": "6.1.0-13-amd64",
        "distribution": "Debian GNU/Linux 12 (bookworm)",
        "hypervisor": true})json");
    // Both sides are ordered_json, so the members must also come in the order written above.
    EXPECT_EQ(korvanis::describe_system(tree.root()), expected);
}

// What a file does not say is null, never a guess, and never a failure.
TEST(system_info, AnEmptyTreeGivesNullsAndNoCaches)
{
    // The flags line is there without "hypervisor", which is why that member is expected to be
    // false and not null.
    const fixture_tree tree({{std::string("proc/cpuinfo"), std::string("processor : 0\nflags : fpu sse2\n")}});
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json({
        "processor": {"model_name": null, "vendor": null, "family": null, "model": null, "stepping": null,
                      "cpus": null, "online_cpus": null, "cores": null, "threads_per_core": null,
                      "sockets": null, "numa_nodes": null},
        "caches": [],
        "memory": {"bytes": null, "transparent_huge_pages": null},
        "kernel": null, "distribution": null, "hypervisor": false})json");
    EXPECT_EQ(korvanis::describe_system(tree.root()), expected);
}

// A text as the kernel writes CPU lists, and the CPUs it must give. For malformed text the
// expected list is empty.
struct list_case {
    const char* text;
    std::vector<int> cpus;
};

// The quotes keep the case with empty text visible in a failure message.
void PrintTo(const list_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class cpu_list : public ::testing::TestWithParam<list_case> {};

TEST_P(cpu_list, RangesAndSingleCpus) { EXPECT_EQ(korvanis::parse_cpu_list(GetParam().text), GetParam().cpus); }

// A trailing newline is accepted, as such files end with one. A reversed range, an open range, a
// letter or an empty item voids the whole list: "1,,2" gives nothing, not 1 and 2, so a caller
// never gets part of a malformed list in these cases.
INSTANTIATE_TEST_SUITE_P(KernelLists, cpu_list,
                         ::testing::Values(list_case{"0", {0}}, list_case{"0-3\n", {0, 1, 2, 3}},
                                           list_case{"0,2,4-5", {0, 2, 4, 5}}, list_case{"", {}}, list_case{"3-1", {}},
                                           list_case{"0-", {}}, list_case{"a", {}}, list_case{"1,,2", {}}));

}  // namespace
