// -g as given applies to every test; without it, test 7 chases a quarter of the others' data.

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// Calls parse_options directly, without starting the executable, and checks the size it settles on
// for each argument list.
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
        // Stops here on a parse error, because std::get would throw on the other alternative.
        ASSERT_TRUE(std::holds_alternative<korvanis::run_options>(parsed)) << c.arguments.front();
        // Exact comparison works because 0.5, 1 and 4 have exact binary forms.
        EXPECT_EQ(std::get<korvanis::run_options>(parsed).gigabytes, c.gigabytes) << c.arguments.back();
    }
}

}  // namespace
