// The chain the latency test follows: one cycle through every line, in no fixed stride.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays.h"
#include "latency.h"
#include "loaded_latency.h"

namespace {

// Links the cache lines of an array into a ring with link_random_cycle, walks the ring by hand and
// then lets chase walk it too. Each line begins with a pointer to the next, so as many steps as
// there are lines must touch every line and end at the start. A second test compares the rings
// that two seeds produce.
class latency_chain : public ::testing::TestWithParam<std::size_t> {};

TEST_P(latency_chain, VisitsEveryLineOnceThenCloses)
{
    const std::size_t bytes = GetParam();
    const std::size_t lines = bytes / korvanis::cache_line;
    auto storage = korvanis::array_set::allocate(1, bytes);
    ASSERT_TRUE(storage);
    const char* base = static_cast<const char*>(storage->array(0));
    const void* start = korvanis::link_random_cycle(storage->array(0), bytes, 7);

    std::set<const void*> visited;
    std::set<std::ptrdiff_t> strides;
    const void* at = start;
    for (std::size_t i = 0; i < lines; ++i) {
        const auto offset = static_cast<const char*>(at) - base;
        // Checked before the pointer is followed, so a stray one ends the test instead of being
        // read through.
        ASSERT_TRUE(offset >= 0 && static_cast<std::size_t>(offset) < bytes && offset % korvanis::cache_line == 0) << offset;
        visited.insert(at);
        const void* next = *static_cast<const void* const*>(at);
        strides.insert(static_cast<const char*>(next) - static_cast<const char*>(at));
        at = next;
    }
    // Returning to the start is not enough: a ring of 4 lines would also close after 16 steps. The
    // set drops repeats, so its size shows that no line came twice.
    EXPECT_EQ(at, start);
    EXPECT_EQ(visited.size(), lines);
    // A random order has many different steps; a stride has one.
    EXPECT_GT(strides.size(), lines / 4);
    EXPECT_EQ(korvanis::chase(start, lines), start);
    EXPECT_EQ(korvanis::chase(start, 3 * lines), start);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, latency_chain, ::testing::Values(1024, 3 * 1024, 64 * 1024, 1024 * 1024));

TEST(latency_chain, SeedsGiveDifferentOrders)
{
    auto storage = korvanis::array_set::allocate(1, 64 * 1024);
    ASSERT_TRUE(storage);
    const void* first = korvanis::link_random_cycle(storage->array(0), 64 * 1024, 1);
    const void* first_next = *static_cast<const void* const*>(first);
    // This relinks the same storage, so the first ring's successor has to be read beforehand.
    const void* second = korvanis::link_random_cycle(storage->array(0), 64 * 1024, 2);
    const void* second_next = *static_cast<const void* const*>(second);
    EXPECT_TRUE(first != second || first_next != second_next);
}

}  // namespace

// The chase in samples: where the load ran (or there is none), its pace is a sample's; where
// it never moved, no sample measured it and the whole chase counts. Loads that do not split
// into whole turns go with the last sample, and a chase too short to split is one sample.
TEST(sampled_chase, ClosesOnItsStartAndCountsOnlySamplesWithTheWholeLoad)
{
    const std::size_t bytes = 4 * 1024 * 1024;
    const std::uint64_t lines = bytes / korvanis::cache_line;
    auto storage = korvanis::array_set::allocate(1, bytes);
    ASSERT_TRUE(storage);
    const void* start = korvanis::link_random_cycle(storage->array(0), bytes, 3);

    struct chase_case {
        std::uint64_t loads;
        std::size_t idle_load_workers;
        std::uint64_t expected_sample_loads;
        std::uint64_t or_last_sample_loads;
    };
    for (const chase_case& c : {chase_case{lines, 0, lines / 8, lines / 8}, chase_case{2 * lines, 0, lines / 4, lines / 4},
                                chase_case{16384, 0, 2048, 2048}, chase_case{lines, 2, lines, lines},
                                chase_case{lines + 48, 0, lines / 8, lines / 8 + 48}, chase_case{112, 0, 112, 112}}) {
        SCOPED_TRACE(std::to_string(c.loads) + " loads, " + std::to_string(c.idle_load_workers) + " idle load workers");
        std::vector<korvanis::load_record> load(c.idle_load_workers);
        for (korvanis::load_record& worker : load)
            worker.bytes = 4096;
        const korvanis::chase_pace pace = korvanis::chase_in_samples(start, c.loads, load);
        EXPECT_TRUE(pace.sample_loads == c.expected_sample_loads || pace.sample_loads == c.or_last_sample_loads)
            << pace.sample_loads;
        EXPECT_EQ(pace.load_bytes, 0u);
        EXPECT_GT(pace.sample_time.count(), 0);
        EXPECT_EQ(pace.end, c.loads % lines == 0 ? start : korvanis::chase(start, c.loads));
    }
}
