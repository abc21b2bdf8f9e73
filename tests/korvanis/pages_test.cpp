// The pages the arrays get: what /proc/self/smaps says of their mappings, and which choices a
// system cannot give.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays.h"

namespace {

using korvanis::page_choice;

TEST(pages, TheHugePagesOfTheMappingsThatHoldTheArraysEachOnce)
{
    // Three mappings: the first two hold the ranges, the third does not.
    const std::string smaps = "7f0000000000-7f0000400000 rw-p 00000000 00:00 0 \n"
                              "Size:               4096 kB\n"
                              "AnonHugePages:      2048 kB\n"
                              "7f0000400000-7f0000800000 rw-p 00000000 00:00 0 \n"
                              "Size:               4096 kB\n"
                              "AnonHugePages:      4096 kB\n"
                              "7f0000800000-7f0000c00000 rw-p 00000000 00:00 0 \n"
                              "AnonHugePages:      4096 kB\n"
                              "VmFlags: rd wr mr mw me ac hg\n";
    const auto at = [](std::uintptr_t address) { return reinterpret_cast<const void*>(address); };
    // Two ranges in the first mapping and one across the first two: each mapping counted once.
    const korvanis::page_record both = korvanis::pages_of(
        smaps, {{at(0x7f0000000000), 0x100000}, {at(0x7f0000100000), 0x100000}, {at(0x7f0000300000), 0x200000}});
    EXPECT_EQ(both.bytes, 0x400000u);
    EXPECT_EQ(both.huge_bytes, 0x400000u);  // 6 Mb of huge pages, never more than the ranges
    const korvanis::page_record first = korvanis::pages_of(smaps, {{at(0x7f0000000000), 0x400000}});
    EXPECT_EQ(first.huge_bytes, 2048u * 1024);
    EXPECT_EQ(korvanis::pages_of(smaps, {{at(0x7e0000000000), 0x1000}}).huge_bytes, 0u);
    EXPECT_EQ(korvanis::pages_of("", {{at(0x7f0000000000), 0x1000}}).huge_bytes, 0u);
}

TEST(pages, AChoiceTheSystemCannotGiveSaysWhy)
{
    struct choice_case {
        page_choice pages;
        const char* enabled;
        std::uint64_t huge_page, base_page;
        const char* says;  // empty: the choice can be had
    };
    const choice_case cases[] = {
        {page_choice::huge, "always [madvise] never", 2097152, 4096, ""},
        {page_choice::huge, "[always] madvise never", 0, 4096, ""},
        {page_choice::huge, "always madvise [never]", 2097152, 4096, "no transparent huge pages ([never] in"},
        {page_choice::huge, "", 0, 4096, "no /sys/kernel/mm/transparent_hugepage/enabled"},
        {page_choice::huge, "always [madvise] never", 536870912, 65536, "huge pages are 524288 Kb, not 2 Mb"},
        {page_choice::small, "always madvise [never]", 0, 4096, ""},
        {page_choice::small, "always [madvise] never", 536870912, 65536, "pages are 64 Kb, not 4 Kb"},
        {page_choice::transparent_huge, "", 0, 65536, ""},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + ", " + std::to_string(c.base_page));
        const std::string why = korvanis::pages_unavailable(c.pages, c.enabled, c.huge_page, c.base_page);
        if (*c.says == '\0')
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

}  // namespace
