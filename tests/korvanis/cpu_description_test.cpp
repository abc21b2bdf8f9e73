// The processor's name and its last-level cache read where x86 and ARM machines keep them.

#include <cstdint>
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

// The files of a made-up machine, as pairs of path and content, and the cache size in bytes that
// must be found there.
struct cache_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t expected;
};

void PrintTo(const cache_case& c, std::ostream* os) { *os << c.name; }

class last_level_caches : public ::testing::TestWithParam<cache_case> {};

TEST_P(last_level_caches, LargestDataCacheOfTheFirstCpu)
{
    // The files are laid out under a root of their own and the search starts there, so the caches
    // of the real machine play no part. The fixture has to stay alive until the search is done.
    const fixture_tree tree(GetParam().files);
    EXPECT_EQ(korvanis::last_level_cache(tree.root()), GetParam().expected);
}

// Neither path starts with a slash, because both are taken relative to the fixture's root.
const std::string tree = "sys/firmware/devicetree/base/cpus/";
const std::string sys_cache = "sys/devices/system/cpu/cpu0/cache/";

// In sysfs the 4096K instruction cache is the largest entry but must not count, which leaves the
// unified 2048K. In a device tree the search goes from a next-level-cache number to the node whose
// phandle is equal: in the L3 case 7 leads from 64K to 512K, and 9 from there to 4 MiB. In the
// loop case, phandle 3 leads back to the same node, and the search must still end with its 256K.
// With nothing described, the answer is a default of 8 MiB.
INSTANTIATE_TEST_SUITE_P(Descriptions, last_level_caches,
                         ::testing::Values(cache_case{"sysfs",
                                                      {{sys_cache + "index0/type", "Data\n"},
                                                       {sys_cache + "index0/size", "48K\n"},
                                                       {sys_cache + "index1/type", "Instruction\n"},
                                                       {sys_cache + "index1/size", "4096K\n"},
                                                       {sys_cache + "index2/type", "Unified\n"},
                                                       {sys_cache + "index2/size", "2048K\n"}},
                                                      2048 * 1024},
                                           // A Raspberry Pi 4's tree: the core's L1 names its L2 by phandle.
                                           cache_case{"device_tree_l2",
                                                      {{tree + "cpu@0/d-cache-size", cell(32 * 1024)},
                                                       {tree + "cpu@0/next-level-cache", cell(0x2a)},
                                                       {tree + "cpu@1/d-cache-size", cell(32 * 1024)},
                                                       {tree + "l2-cache0/phandle", cell(0x2a)},
                                                       {tree + "l2-cache0/cache-size", cell(1024 * 1024)}},
                                                      1024 * 1024},
                                           // L2 inside the core's node, then an L3 shared beside the cores.
                                           cache_case{"device_tree_l3",
                                                      {{tree + "cpu@0/d-cache-size", cell(64 * 1024)},
                                                       {tree + "cpu@0/next-level-cache", cell(7)},
                                                       {tree + "cpu@0/l2-cache/phandle", cell(7)},
                                                       {tree + "cpu@0/l2-cache/cache-size", cell(512 * 1024)},
                                                       {tree + "cpu@0/l2-cache/next-level-cache", cell(9)},
                                                       {tree + "l3-cache/phandle", cell(9)},
                                                       {tree + "l3-cache/cache-size", cell(4 * 1024 * 1024)}},
                                                      4 * 1024 * 1024},
                                           // A cache that names itself as its next level is read once.
                                           cache_case{"device_tree_loop",
                                                      {{tree + "cpu@0/next-level-cache", cell(3)},
                                                       {tree + "l2/phandle", cell(3)},
                                                       {tree + "l2/next-level-cache", cell(3)},
                                                       {tree + "l2/cache-size", cell(256 * 1024)}},
                                                      256 * 1024},
                                           cache_case{"nothing_described", {{"proc/cpuinfo", ""}}, 8 * 1024 * 1024}),
                         [](const ::testing::TestParamInfo<cache_case>& info) { return std::string(info.param.name); });

}  // namespace
