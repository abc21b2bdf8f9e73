// The lines of the latency test: one per doubling block, nanoseconds with two decimals.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvanis_run.h"

namespace {

// Runs test 7 with blocks up to 1 and 3 Mb and matches every line after the heading against one
// pattern. The labels must equal the expected list in order, while the times only have to be
// positive.
TEST(latency_output, OneLinePerDoublingBlockInNanoseconds)
{
    // Group 1 is the label, group 2 the padding and group 3 the figure.
    const std::regex line_form(R"((Block [0-9]+ Kb):( +)([0-9]+\.[0-9][0-9]) ns)");
    for (const auto& [megabytes, last_kb] : {std::pair{"1", 1024}, std::pair{"3", 3072}}) {
        const korvanis_result result = run_korvanis({"-b7", "-g0.01", std::string("-m") + megabytes});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        ASSERT_FALSE(lines.empty());
        // A colon marks a line with a figure, so the heading must have none.
        EXPECT_EQ(lines.front().find(':'), std::string::npos) << lines.front();
        std::vector<std::string> labels, expected;
        for (int kb = 1; kb < last_kb; kb *= 2)
            expected.push_back("Block " + std::to_string(kb) + " Kb");
        // Adds the full size after the doublings, so 3072 follows 2048.
        expected.push_back("Block " + std::to_string(last_kb) + " Kb");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(lines[i], parts, line_form)) << '"' << lines[i] << '"';
            labels.push_back(parts[1]);
            EXPECT_GT(std::stod(parts[3]), 0.0) << lines[i];
        }
        EXPECT_EQ(labels, expected) << "-m" << megabytes;
    }
}

}  // namespace
