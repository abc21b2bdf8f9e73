// Results that cannot be written are a failure, never a silent success.

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "korvanis_run.h"

namespace {

// Runs korvanis with a standard output that refuses every write and checks how the loss is
// reported. Each case pairs an argument list with a row of the table, and run_korvanis sets up
// descriptor 1 of the child from that row. Standard error is still captured, so the one line about
// the failure can be read back and compared with the system's own message.
struct lost_output {
    const char* name;
    standard_output output;
    std::string reason;  // the system's message for the failed write
};

const std::vector<lost_output> lost_outputs{
    {"full_device", {standard_output::device, "/dev/full"}, "No space left on device"},
    {"closed", {standard_output::closed, ""}, "Bad file descriptor"},
};

using write_case = std::tuple<std::vector<std::string>, lost_output>;

class unwritable : public ::testing::TestWithParam<write_case> {};

TEST_P(unwritable, ExitsOneWithOneLineSayingWhatWasLostAndWhy)
{
    const auto& [arguments, lost] = GetParam();
    const korvanis_result result = run_korvanis(arguments, {}, lost.output);
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("korvanis: cannot write ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("to standard output: " + lost.reason), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Outputs, unwritable,
                         ::testing::Combine(::testing::Values(std::vector<std::string>{"-b1", "-g0.001", "-m1"},
                                                              std::vector<std::string>{"-b3", "-g0.001", "-m1"},
                                                              std::vector<std::string>{"--help"}),
                                            ::testing::ValuesIn(lost_outputs)),
                         [](const ::testing::TestParamInfo<write_case>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // leading dashes go: --help with the closed output becomes
                             // help_closed.
                             std::string name =
                                 std::get<0>(info.param)[0].substr(std::get<0>(info.param)[0].find_first_not_of('-'));
                             return name + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
