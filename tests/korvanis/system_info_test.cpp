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

// Checks korvanis::describe_system and korvanis::parse_cpu_list against input whose answers are
// known, so the results do not depend on the machine that runs the tests. A description test lists
// relative paths with their texts, builds a fixture_tree from them, passes the tree's root to
// describe_system and compares the JSON with a literal. The memory cases take the same path but
// keep just the three members drawn from udev and EDAC data. The list parser is called directly on
// strings. The file lists are shared constants, so a case that needs one more file extends a copy.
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
    // All eight online CPUs get a topology, CPU 4 too, although the mask ef has bit 4 clear. That
    // is why the expected description has 7 usable cpus beside 8 online ones, and still four cores
    // with two threads each.
    for (int cpu = 0; cpu < 8; ++cpu) {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const int core = cpu % 4;
        files.emplace_back(folder + "physical_package_id", std::to_string(core / 2) + "\n");
        // The number restarts on each socket, so it names a core only together with
        // physical_package_id. CPU 6 gives core 2, hence package 1, core_id 0 and siblings 2,6;
        // CPU 0 also has core_id 0, but on package 0. Counting core_id alone would find two cores
        // instead of four.
        files.emplace_back(folder + "core_id", std::to_string(core % 2) + "\n");
        files.emplace_back(folder + "thread_siblings_list", std::to_string(core) + "," + std::to_string(core + 4) + "\n");
    }
}

TEST(system_info, DescribesTheFixtureMachine)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const fixture_file& file : two_sockets)
        files.emplace_back(file.path, file.text);
    // The topology has to join the list before the tree is built from it.
    add_topology(files);
    const fixture_tree tree(files);
    // The sizes are converted to bytes: 32K is 32 * 1024 = 32768, 22M is 22 * 1048576 = 23068672,
    // and 16384000 kB is 16777216000. A cache's shared_by is the length of its CPU list, so
    // 0-1,4-5 gives 4. The model name and vendor are those of the first processor block. The json
    // delimiter of the raw string is needed because the distribution's name ends in a parenthesis
    // and a quote, which would close a plain raw string early.
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json({
        "processor": {"model_name": "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz", "vendor": "GenuineIntel",
                      "family": 6, "model": 85, "stepping": 4, "cpus": 7, "online_cpus": 8, "cores": 4,
                      "threads_per_core": 2, "sockets": 2, "numa_nodes": 2},
        "caches": [{"level": 1, "type": "Data", "bytes": 32768, "shared_by": 2},
                   {"level": 3, "type": "Unified", "bytes": 23068672, "shared_by": 4}],
        "memory": {"bytes": 16777216000, "transparent_huge_pages": "madvise", "type": null, "speed_mts": null,
                   "channels": null},
        "kernel": "6.1.0-13-amd64",
        "distribution": "Debian GNU/Linux 12 (bookworm)",
        "hypervisor": true})json");
    // ordered_json keeps its members in a sequence, so this comparison fails on a changed member
    // order as well as on a changed value.
    EXPECT_EQ(korvanis::describe_system(tree.root()), expected);
}

// What a file does not say is null, never a guess, and never a failure.
TEST(system_info, AnEmptyTreeGivesNullsAndNoCaches)
{
    // The flags line is present but lacks the word hypervisor, which is why that member is
    // expected to be false while the members without a source are null.
    const fixture_tree tree({{std::string("proc/cpuinfo"), std::string("processor : 0\nflags : fpu sse2\n")}});
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json({
        "processor": {"model_name": null, "vendor": null, "family": null, "model": null, "stepping": null,
                      "cpus": null, "online_cpus": null, "cores": null, "threads_per_core": null,
                      "sockets": null, "numa_nodes": null},
        "caches": [],
        "memory": {"bytes": null, "transparent_huge_pages": null, "type": null, "speed_mts": null, "channels": null},
        "kernel": null, "distribution": null, "hypervisor": false})json");
    EXPECT_EQ(korvanis::describe_system(tree.root()), expected);
}

// One set of files and the memory members expected from it; the name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct memory_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* expected;  // type, speed_mts and channels
};

// GoogleTest finds this by argument-dependent lookup and prints the short name where it would
// otherwise dump the parameter's contents.
void PrintTo(const memory_case& c, std::ostream* os) { *os << c.name; }

const std::string udev = "run/udev/data/+dmi:id";
// Must stay above edac_modules, whose paths are built from it: constants of one file that need
// initialisation at run time get it in the order of their definitions.
const std::string edac = "sys/devices/system/edac/mc/";

// Two modules and an empty slot as udev's dmi_memory_id leaves them, the second running faster.
const std::string two_modules = "E:MEMORY_ARRAY_NUM_DEVICES=3\n"
                                "E:MEMORY_DEVICE_0_SIZE=17179869184\nE:MEMORY_DEVICE_0_TYPE=DDR4\n"
                                "E:MEMORY_DEVICE_0_SPEED_MTS=3200\nE:MEMORY_DEVICE_0_CONFIGURED_SPEED_MTS=2933\n"
                                "E:MEMORY_DEVICE_1_PRESENT=0\nE:MEMORY_DEVICE_1_TYPE=Unknown\n"
                                "E:MEMORY_DEVICE_10_SIZE=17179869184\nE:MEMORY_DEVICE_10_TYPE=DDR4\n"
                                "E:MEMORY_DEVICE_10_SPEED_MTS=3200\n";

// Controller 0 with two modules on channel 0 and an empty slot on channel 1; controller 1 with one.
const std::vector<std::pair<std::string, std::string>> edac_modules{
    {edac + "mc0/dimm0/size", "16384\n"},
    {edac + "mc0/dimm0/dimm_location", "channel 0 slot 0 \n"},
    {edac + "mc0/dimm0/dimm_mem_type", "Registered-DDR4\n"},
    {edac + "mc0/dimm1/size", "16384\n"},
    {edac + "mc0/dimm1/dimm_location", "channel 0 slot 1 \n"},
    {edac + "mc0/dimm1/dimm_mem_type", "Registered-DDR4\n"},
    {edac + "mc0/dimm2/size", "0\n"},
    {edac + "mc0/dimm2/dimm_location", "channel 1 slot 0 \n"},
    {edac + "mc0/dimm2/dimm_mem_type", "Empty\n"},
    {edac + "mc1/rank0/size", "16384\n"},
    {edac + "mc1/rank0/dimm_location", "csrow 0 channel 0 \n"},
    {edac + "mc1/rank0/dimm_mem_type", "Registered-DDR4\n"},
};

// Takes the list by value, so the added file goes into a copy and edac_modules stays as it is for
// the case that uses it alone.
std::vector<std::pair<std::string, std::string>> with(std::vector<std::pair<std::string, std::string>> files,
                                                      const std::pair<std::string, std::string>& more)
{
    files.push_back(more);
    return files;
}

class memory_description : public ::testing::TestWithParam<memory_case> {};

TEST_P(memory_description, TypeSpeedAndChannelsWhereLinuxTellsThem)
{
    const fixture_tree tree(GetParam().files);
    // A copy, not a reference: the description is a temporary that is gone after this statement.
    nlohmann::ordered_json memory = korvanis::describe_system(tree.root()).at("memory");
    // These two members come from files that no memory case supplies. Without them the rest can be
    // compared whole, which also catches an unexpected extra member.
    memory.erase("bytes");
    memory.erase("transparent_huge_pages");
    EXPECT_EQ(memory, nlohmann::ordered_json::parse(GetParam().expected));
}

// With both sources the type is udev's DDR4, not EDAC's Registered-DDR4. The speed is the slowest
// module's: 2933 as configured for device 0, against 3200 for device 10, which has no configured
// speed. Channels count controller and channel together and skip empty slots: mc0 channel 0 and
// mc1 channel 0 make 2, while the empty dimm2 does not add mc0 channel 1. A DDR5 module among DDR4
// ones makes the type null but leaves the speed, as it states none.
INSTANTIATE_TEST_SUITE_P(
    Sources, memory_description,
    ::testing::Values(memory_case{"udev_and_edac", with(edac_modules, {udev, two_modules}),
                                  R"({"type": "DDR4", "speed_mts": 2933, "channels": 2})"},
                      memory_case{
                          "udev_alone", {{udev, two_modules}}, R"({"type": "DDR4", "speed_mts": 2933, "channels": null})"},
                      memory_case{"edac_alone", edac_modules, R"({"type": "Registered-DDR4", "speed_mts": null, "channels": 2})"},
                      memory_case{"mixed_types",
                                  {{udev, two_modules + "E:MEMORY_DEVICE_2_SIZE=8589934592\nE:MEMORY_DEVICE_2_TYPE=DDR5\n"}},
                                  R"({"type": null, "speed_mts": 2933, "channels": null})"},
                      memory_case{"nothing_readable",
                                  {{udev, "E:MEMORY_DEVICE_0_SIZE=oops\n"}},
                                  R"({"type": null, "speed_mts": null, "channels": null})"}),
    [](const ::testing::TestParamInfo<memory_case>& info) { return std::string(info.param.name); });

struct list_case {
    const char* text;
    std::vector<int> cpus;
};

// The quotes keep the empty text visible in a failure message.
void PrintTo(const list_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class cpu_list : public ::testing::TestWithParam<list_case> {};

TEST_P(cpu_list, RangesAndSingleCpus) { EXPECT_EQ(korvanis::parse_cpu_list(GetParam().text), GetParam().cpus); }

// One bad part voids the whole list: 1,,2 gives no CPUs rather than 1 and 2, and the descending
// range 3-1 gives none either. A caller therefore cannot tell a malformed list from an empty one
// by the result. The trailing newline of 0-3 is accepted, since kernel files end in one.
INSTANTIATE_TEST_SUITE_P(KernelLists, cpu_list,
                         ::testing::Values(list_case{"0", {0}}, list_case{"0-3\n", {0, 1, 2, 3}},
                                           list_case{"0,2,4-5", {0, 2, 4, 5}}, list_case{"", {}}, list_case{"3-1", {}},
                                           list_case{"0-", {}}, list_case{"a", {}}, list_case{"1,,2", {}}));

}  // namespace
