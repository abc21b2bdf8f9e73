// -g and -m as given apply to every test; without them, test 7 chases a quarter of the others'
// data, and -b all and test 8 reach past the last-level cache.

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// Feeds command lines straight to parse_options, without starting korvanis, and compares the
// gigabytes and megabytes that come out. Both tests walk a table: each row's arguments go behind a
// program name, as main would receive them, and the parsed variant must hold run_options before a
// field is read. The cache size is passed in, so the expected defaults do not depend on the
// machine running the test.
struct gigabytes_case {
    std::vector<const char*> arguments;
    double gigabytes;
};

TEST(gigabytes, EachTestsDefaultUnlessGiven)
{
    const std::vector<gigabytes_case> cases{
        {{"-b1"}, 4},
        {{"-b7"}, 1},
        {{"-b7", "-g4"}, 4},
        {{"-g0.5", "-b6"}, 0.5},
    };
    for (const gigabytes_case& c : cases) {
        std::vector<const char*> argv{"korvanis"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const korvanis::parse_result parsed =
            korvanis::parse_options(static_cast<int>(argv.size()), argv.data(), {1, 32 * 1024 * 1024});
        // std::get would throw on the variant's other alternative, so a rejected command line ends
        // the test here with its first argument named.
        ASSERT_TRUE(std::holds_alternative<korvanis::run_options>(parsed)) << c.arguments.front();
        EXPECT_EQ(std::get<korvanis::run_options>(parsed).gigabytes, c.gigabytes) << c.arguments.back();
    }
}

struct megabytes_case {
    std::vector<const char*> arguments;
    std::size_t last_level_cache;
    std::uint64_t megabytes;
};

TEST(megabytes, SixteenForATestAloneFourTimesTheCacheForTheSuite)
{
    constexpr std::size_t mb = 1024 * 1024;
    // The expected suite default is four times the cache, rounded up to a power of two: 33 MB
    // gives 132 and so 256, 1536 KB gives 6 and so 8, 512 KB gives exactly 2.
    const std::vector<megabytes_case> cases{
        {{"-b1"}, 32 * mb, 16},
        {{"-b7"}, 32 * mb, 16},
        {{"-b", "all"}, 32 * mb, 128},
        {{"-b", "all"}, 33 * mb, 256},
        {{"-b", "all"}, 1536 * 1024, 8},
        {{"-b", "all", "-t2"}, 512 * 1024, 2},
        {{"-b", "all", "-m8"}, 32 * mb, 8},
        {{"-m", "16", "-b", "all"}, 32 * mb, 16},
        {{"-b8"}, 32 * mb, 128},
    };
    for (const megabytes_case& c : cases) {
        std::vector<const char*> argv{"korvanis"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const korvanis::parse_result parsed =
            korvanis::parse_options(static_cast<int>(argv.size()), argv.data(), {2, c.last_level_cache});
        ASSERT_TRUE(std::holds_alternative<korvanis::run_options>(parsed)) << c.arguments.front();
        EXPECT_EQ(std::get<korvanis::run_options>(parsed).megabytes, c.megabytes)
            << c.arguments.back() << ", cache of " << c.last_level_cache;
    }
}

}  // namespace
