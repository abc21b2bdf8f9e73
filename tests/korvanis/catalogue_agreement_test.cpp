// korvanis builds on its own, without report/; this is where the two are held together: the
// tests the front-end runs are the benchmark's tests of the same numbers and names, and the
// defaults the main window offers are the benchmark's own.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "korvanis_run.h"
#include "options.h"

namespace {

TEST(catalogue_agreement, EachTestIsTheBenchmarksTestOfThatNumberAndName)
{
    for (const report::test_entry& test : report::catalogue) {
        SCOPED_TRACE(std::string(test.name()));
        const korvanis_result result = run_korvanis({"-b" + std::string(test.b_value), "-g0.001", "-m1"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string(test.name()) + " with ", 0), 0u) << lines[0];
    }
}

TEST(catalogue_agreement, TheMainWindowsDefaultsAreTheBenchmarksOwn)
{
    const char* const argv[] = {"korvanis", "-b1"};
    const korvanis::parse_result parsed = korvanis::parse_options(2, argv, korvanis::machine_limits{1, 32u << 20});
    ASSERT_TRUE(std::holds_alternative<korvanis::run_options>(parsed));
    const korvanis::run_options& options = std::get<korvanis::run_options>(parsed);
    EXPECT_EQ(options.gigabytes, std::stod(std::string(report::default_gigabytes)));
    EXPECT_EQ(std::to_string(options.megabytes), report::default_megabytes);
}

}  // namespace
