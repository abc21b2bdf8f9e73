// The processor's name and its last-level cache read where x86 and ARM machines keep them.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cache_size.h"
#include "cpus.h"
#include "fixture_tree.h"

namespace {

// One /proc/cpuinfo block of an ARM core.
std::string arm_processor(int number, const char* implementer, const char* part)
{
    // Ends with an empty line, as each block of the real file does, so that several calls can be
    // joined into the text for a machine with several cores.
    return "processor\t: " + std::to_string(number) + "\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm crc32\n" +
           "CPU implementer\t: " + implementer + "\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: " + part +
           "\nCPU revision\t: 3\n\n";
}

// The text of a cpuinfo file and the name to be made from it. The case's name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct name_case {
    const char* name;
    std::string cpuinfo;
    std::string expected;
};

// GoogleTest finds this by its signature and prints the case's name in messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class processor_names : public ::testing::TestWithParam<name_case> {};

TEST_P(processor_names, FromModelNameOrCoreNumbers)
{
    // The function is given the text itself, so the result does not depend on the machine that
    // runs the test.
    EXPECT_EQ(korvanis::processor_name(GetParam().cpuinfo), GetParam().expected);
}

// A model name is taken as it stands, and ARM numbers are looked up. Equal cores are named once,
// in the order they first appear, so four blocks of two kinds give two names joined by " + ". An
// unknown part still gets its implementer's name if that is known; otherwise both numbers are
// shown raw. RISC-V falls back on its uarch line, and text with none of these gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Machines, processor_names,
    ::testing::Values(
        name_case{"x86", "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7763 64-Core Processor\n\n",
                  "AMD EPYC 7763 64-Core Processor"},
        name_case{"raspberry_pi_4", arm_processor(0, "0x41", "0xd08") + arm_processor(1, "0x41", "0xd08"), "ARM Cortex-A72"},
        name_case{"graviton3", arm_processor(0, "0x41", "0xd40"), "ARM Neoverse-V1"},
        // Little cores first, as such boards number them.
        name_case{"big_little",
                  arm_processor(0, "0x41", "0xd05") + arm_processor(1, "0x41", "0xd05") + arm_processor(2, "0x41", "0xd0b") +
                      arm_processor(3, "0x41", "0xd0b"),
                  "ARM Cortex-A55 + ARM Cortex-A76"},
        name_case{"unknown_part", arm_processor(0, "0x41", "0xdff"), "ARM part 0xdff"},
        name_case{"unknown_implementer", arm_processor(0, "0x7a", "0x123"), "implementer 0x7a part 0x123"},
        name_case{"riscv", "processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\nmmu\t\t: sv39\nuarch\t\t: sifive,u74-mc\n\n",
                  "sifive,u74-mc"},
        name_case{"nothing", "processor\t: 0\nisa\t\t: rv64imafdc\n", ""}, name_case{"empty", "", ""}),
    [](const ::testing::TestParamInfo<name_case>& info) { return std::string(info.param.name); });

// A device tree cell: four bytes, big-endian.
std::string cell(std::uint32_t value)
{
    // The braces build the string from four separate characters, so zero bytes are kept. For
    // example, 32 * 1024 is 0x8000 and becomes the bytes 00 00 80 00.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xff), static_cast<char>(value >> 8 & 0xff),
            static_cast<char>(value & 0xff)};
}

using caches = std::vector<korvanis::data_cache>;
constexpr std::uint64_t kb = 1024;

struct cache_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    caches expected;
};

void PrintTo(const cache_case& c, std::ostream* os) { *os << c.name; }

class described_caches : public ::testing::TestWithParam<cache_case> {};

TEST_P(described_caches, EachLevelOfTheFirstCpuAndWhetherCoresShareIt)
{
    const fixture_tree tree(GetParam().files);
    EXPECT_EQ(korvanis::data_caches(tree.root()), GetParam().expected);
    const std::uint64_t largest = GetParam().expected.empty() ? 8 * kb * kb : GetParam().expected.back().bytes;
    EXPECT_EQ(korvanis::last_level_cache(tree.root()), largest);
}

// Neither path starts with a slash, because both are taken relative to the fixture's root.
const std::string tree = "sys/firmware/devicetree/base/cpus/";
const std::string sys_cache = "sys/devices/system/cpu/cpu0/cache/";

// One cache of /sys: level, type, size, and the CPUs that share it when `shared` is not empty.
std::vector<std::pair<std::string, std::string>> sys_entry(int index, const char* level, const char* type, const char* size,
                                                           const char* shared)
{
    const std::string folder = sys_cache + "index" + std::to_string(index) + "/";
    std::vector<std::pair<std::string, std::string>> files{
        {folder + "level", level}, {folder + "type", type}, {folder + "size", size}};
    if (*shared != '\0')
        files.emplace_back(folder + "shared_cpu_list", shared);
    return files;
}

std::vector<std::pair<std::string, std::string>>
joined(std::initializer_list<std::vector<std::pair<std::string, std::string>>> parts)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& part : parts)
        files.insert(files.end(), part.begin(), part.end());
    return files;
}

const std::pair<std::string, std::string> smt_core{"sys/devices/system/cpu/cpu0/topology/thread_siblings_list", "0,8\n"};

INSTANTIATE_TEST_SUITE_P(
    Descriptions, described_caches,
    ::testing::Values(
        // CPU 0 and its SMT sibling 8 share L1 and L2; the L3 is the socket's.
        cache_case{"sysfs",
                   joined({sys_entry(0, "1\n", "Data\n", "48K\n", "0,8\n"),
                           sys_entry(1, "1\n", "Instruction\n", "4096K\n", "0,8\n"),
                           sys_entry(2, "2\n", "Unified\n", "2048K\n", "0,8\n"),
                           sys_entry(3, "3\n", "Unified\n", "32M\n", "0-15\n"),
                           {smt_core}}),
                   {{1, 48 * kb, true}, {2, 2048 * kb, true}, {3, 32 * kb* kb, false}}},
        // A hypervisor that gives no sharing: the last level is taken as shared.
        cache_case{"sysfs_without_sharing",
                   joined({sys_entry(0, "1\n", "Data\n", "32K\n", ""), sys_entry(1, "2\n", "Unified\n", "512K\n", ""),
                           sys_entry(2, "3\n", "Unified\n", "16384K\n", "")}),
                   {{1, 32 * kb, true}, {2, 512 * kb, true}, {3, 16 * kb* kb, false}}},
        // Without the core's siblings, a cache of one CPU is its own.
        cache_case{"sysfs_without_topology",
                   joined({sys_entry(0, "1\n", "Data\n", "32K\n", "0\n"), sys_entry(1, "2\n", "Unified\n", "1024K\n", "0-3\n")}),
                   {{1, 32 * kb, true}, {2, 1024 * kb, false}}},
        // A Raspberry Pi 4's tree: the core's L1 names its L2 by phandle.
        cache_case{"device_tree_l2",
                   {{tree + "cpu@0/d-cache-size", cell(32 * 1024)},
                    {tree + "cpu@0/next-level-cache", cell(0x2a)},
                    {tree + "cpu@1/d-cache-size", cell(32 * 1024)},
                    {tree + "l2-cache0/phandle", cell(0x2a)},
                    {tree + "l2-cache0/cache-size", cell(1024 * 1024)}},
                   {{1, 32 * kb, true}, {2, 1024 * kb, false}}},
        // L2 inside the core's node, then an L3 shared beside the cores.
        cache_case{"device_tree_l3",
                   {{tree + "cpu@0/d-cache-size", cell(64 * 1024)},
                    {tree + "cpu@0/next-level-cache", cell(7)},
                    {tree + "cpu@0/l2-cache/phandle", cell(7)},
                    {tree + "cpu@0/l2-cache/cache-size", cell(512 * 1024)},
                    {tree + "cpu@0/l2-cache/next-level-cache", cell(9)},
                    {tree + "l3-cache/phandle", cell(9)},
                    {tree + "l3-cache/cache-size", cell(4 * 1024 * 1024)}},
                   {{1, 64 * kb, true}, {2, 512 * kb, true}, {3, 4 * kb* kb, false}}},
        // Two cores name one L2, which their cluster shares below an L3.
        cache_case{"device_tree_cluster",
                   {{tree + "cpu@0/d-cache-size", cell(64 * 1024)},
                    {tree + "cpu@0/next-level-cache", cell(7)},
                    {tree + "cpu@1/next-level-cache", cell(7)},
                    {tree + "l2-cache/phandle", cell(7)},
                    {tree + "l2-cache/cache-size", cell(2048 * 1024)},
                    {tree + "l2-cache/next-level-cache", cell(9)},
                    {tree + "l3-cache/phandle", cell(9)},
                    {tree + "l3-cache/cache-level", cell(3)},
                    {tree + "l3-cache/cache-size", cell(8 * 1024 * 1024)}},
                   {{1, 64 * kb, true}, {2, 2048 * kb, false}, {3, 8 * kb* kb, false}}},
        // A cache that names itself as its next level is read once.
        cache_case{"device_tree_loop",
                   {{tree + "cpu@0/next-level-cache", cell(3)},
                    {tree + "l2/phandle", cell(3)},
                    {tree + "l2/next-level-cache", cell(3)},
                    {tree + "l2/cache-size", cell(256 * 1024)}},
                   {{2, 256 * kb, false}}},
        cache_case{"nothing_described", {{"proc/cpuinfo", ""}}, {}}),
    [](const ::testing::TestParamInfo<cache_case>& info) { return std::string(info.param.name); });

struct where_case {
    std::uint64_t bytes_per_thread;
    std::size_t threads;
    const char* where;
};

// Per-core L1 and L2 count one thread's bytes, the shared L3 all threads' bytes.
TEST(where_data_lives, TheLowestLevelThatHoldsIt)
{
    const caches machine{{1, 32 * kb, true}, {2, 1024 * kb, true}, {3, 32 * kb * kb, false}};
    const std::vector<where_case> cases{
        {16 * kb, 1, "L1"},      {32 * kb, 1, "L1"},          {64 * kb, 1, "L2"},    {32 * kb, 16, "L1"},
        {1024 * kb, 8, "L2"},    {2048 * kb, 1, "L3"},        {2048 * kb, 16, "L3"}, {4096 * kb, 16, "memory"},
        {32 * kb * kb, 1, "L3"}, {64 * kb * kb, 1, "memory"},
    };
    for (const where_case& c : cases)
        EXPECT_EQ(korvanis::where_data_lives(machine, c.bytes_per_thread, c.threads), c.where)
            << c.bytes_per_thread << " bytes on " << c.threads << " threads";
    EXPECT_EQ(korvanis::where_data_lives({}, 1024, 1), std::nullopt);
}

// Between half the last-level cache and far past it the faster kind of store is taken, as timed
// after a first pass of each; outside, nothing is timed.
TEST(mem_streams_past_cache, TheFasterKindOfStoreBetweenHalfTheCacheAndFarPastIt)
{
    using std::chrono::microseconds;
    const std::uint64_t cache = 32 * kb * kb;
    struct store_case {
        std::uint64_t all_arrays;
        std::vector<int> cached_us, past_us;  // each pass of the kind, in order
        bool past;
        std::size_t passes;
    };
    const std::vector<store_case> cases{
        {cache / 2, {}, {}, false, 0},
        {16 * cache + 1, {}, {}, true, 0},
        {cache, {9, 5, 6}, {9, 7, 7}, false, 6},
        {4 * cache, {9, 5, 6}, {1, 6, 4}, true, 6},
        {16 * cache, {5, 5, 5}, {1, 6, 6}, false, 6},  // a fast first pass does not count
    };
    for (const store_case& c : cases) {
        std::size_t cached_done = 0;
        std::size_t past_done = 0;
        const bool past = korvanis::mem_streams_past_cache(c.all_arrays, cache, [&](bool past_cache) {
            return std::chrono::steady_clock::duration(
                microseconds(past_cache ? c.past_us.at(past_done++) : c.cached_us.at(cached_done++)));
        });
        EXPECT_EQ(past, c.past) << c.all_arrays;
        EXPECT_EQ(cached_done + past_done, c.passes) << c.all_arrays;
    }
}

}  // namespace
