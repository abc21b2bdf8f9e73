// The lines the front-end reads: their form, which lines hold a colon, and the average.

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvanis_run.h"

namespace {

// Runs the korvanis program and checks the text it prints, line by line. A run's output is split
// into lines, and those holding a colon become label and figure pairs. The parameterized tests
// repeat this for several test numbers and kernel sets and compare the labels and the average. Two
// plain tests cover the repeat range in the header, matched against a second run with --json, and
// the decimal point under a locale that writes a comma.
struct result_line {
    std::string label;
    double figure;
};

// label (no colon, no "Mb"), one colon, blanks, figure with "." and two decimals, one blank, "Mb/s"
const std::regex line_form(R"(([^:]*):( +)([0-9]+\.[0-9][0-9]) Mb/s)");

// Lines without a colon are passed over. A line with a colon but the wrong form records a failure
// and is left out of the result, so the caller's count or label comparison fails as well.
std::vector<result_line> result_lines(const std::vector<std::string>& lines)
{
    std::vector<result_line> found;
    for (const std::string& line : lines) {
        if (line.find(':') == std::string::npos)
            continue;
        std::smatch parts;
        // regex_match must cover the whole line, so a trailing blank or a missing unit fails here.
        EXPECT_TRUE(std::regex_match(line, parts, line_form)) << '"' << line << '"';
        // EXPECT_TRUE does not end the function. Without this skip a line that failed to match
        // would hand std::stod an empty string, which throws.
        if (parts.empty())
            continue;
        // The pattern bars colons from a label but lets "Mb" through, so that part of the form is
        // checked by itself.
        EXPECT_EQ(parts[1].str().find("Mb"), std::string::npos) << line;
        found.push_back({parts[1].str(), std::stod(parts[3].str())});
        // "0.00" fits the pattern, so a figure that rounds to nothing is caught here.
        EXPECT_GT(found.back().figure, 0.0) << line;
    }
    return found;
}

using contract_case = std::tuple<int, std::string>;  // test, KORVANIS_KERNELS ("sse2" forces SSE2)

// The sets every processor runs, and SSE2 where it exists.
std::vector<std::string> kernel_choices()
{
#if defined(__x86_64__)
    // These strings also become part of the test names, so they must keep to letters, digits and
    // underscores.
    return {"default", "sse2", "generic"};
#else
    return {"default", "generic"};
#endif
}

// Shared by the mark and mem tests through two aliases: googletest groups by the name given to
// TEST_P, so each alias gets its own list of test numbers.
class output_contract : public ::testing::TestWithParam<contract_case> {
protected:
    // Returns the whole output, header first. The checks in here do not stop the test, so after a
    // failed run the result can be empty and callers must check sizes before indexing.
    std::vector<std::string> run(const std::string& megabytes)
    {
        const auto& [test, kernels] = GetParam();
        const korvanis_result result = run_korvanis({"-b" + std::to_string(test), "-g0.02", "-m" + megabytes},
                                                    {"KORVANIS_KERNELS=" + (kernels == "default" ? "" : kernels)});
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        EXPECT_FALSE(lines.empty());
        // The header must name the set that was forced, or the case would pass while running other
        // kernels. "default" is left unchecked.
        if (!lines.empty() && kernels == "sse2") {
            EXPECT_NE(lines.front().find("SSE2 kernels"), std::string::npos) << lines.front();
        }
        if (!lines.empty() && kernels == "generic") {
            EXPECT_NE(lines.front().find(" with generic kernels, "), std::string::npos) << lines.front();
        }
        return lines;
    }
};

std::string case_name(const ::testing::TestParamInfo<contract_case>& info)
{
    return "test" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
}

using mark_output = output_contract;

TEST_P(mark_output, OneLineForEachDoublingBlockAndNoOtherColon)
{
    // One size is a power of two and one is not, because the last block must be the full size in
    // both cases.
    for (const auto& [megabytes, last_kb] : {std::pair{"1", 1024}, std::pair{"3", 3072}}) {
        const std::vector<result_line> found = result_lines(run(megabytes));
        std::vector<std::string> expected;
        // The strict bound keeps the last size from being listed twice: 1024 gives 1 to 512 and
        // then 1024, 11 labels; 3072 gives 1 to 2048 and then 3072, 13 labels.
        for (int kb = 1; kb < last_kb; kb *= 2)
            expected.push_back("Block " + std::to_string(kb) + " Kb");
        expected.push_back("Block " + std::to_string(last_kb) + " Kb");
        std::vector<std::string> labels;
        for (const result_line& line : found)
            labels.push_back(line.label);
        EXPECT_EQ(labels, expected) << "-m" << megabytes;
    }
}

INSTANTIATE_TEST_SUITE_P(MarkTests, mark_output,
                         ::testing::Combine(::testing::Values(1, 2, 4, 5), ::testing::ValuesIn(kernel_choices())), case_name);

using mem_output = output_contract;

TEST_P(mem_output, FourKernelsAndTheirMean)
{
    const std::vector<std::string> lines = run("1");
    const std::vector<result_line> found = result_lines(lines);
    // Must stop the test on a mismatch, since the indexes below run up to 4.
    ASSERT_EQ(found.size(), 5u);
    const std::vector<std::string> labels{"Copy", "Scale", "Add", "Triad", "AVERAGE"};
    // Summed from the printed figures: 10.00, 20.00, 30.00 and 40.01 have the mean 25.0025, and a
    // printed 25.00 is within the tolerance.
    double sum = 0;
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(found[i].label, labels[i]);
    for (std::size_t i = 0; i < 4; ++i)
        sum += found[i].figure;
    // The mean of the printed figures, rounded to the two decimals shown.
    EXPECT_NEAR(found[4].figure, sum / 4, 0.0051);
    // Counts over the raw lines, so an "AVERAGE:" further along a line is seen too.
    int average_lines = 0;
    for (const std::string& line : lines)
        average_lines += line.find("AVERAGE:") != std::string::npos;
    EXPECT_EQ(average_lines, 1);
}

INSTANTIATE_TEST_SUITE_P(MemTests, mem_output, ::testing::Combine(::testing::Values(3, 6), ::testing::ValuesIn(kernel_choices())),
                         case_name);

struct repeats_case {
    std::vector<std::string> arguments;
    std::string best_of;  // what the header says
};

// The header says how many repeats the figures are the best of, as the JSON counts them: a
// small -g leaves the large blocks and arrays fewer passes than the 64 repeats.
TEST(header, NamesTheRepeatsActuallyRun)
{
    const std::vector<repeats_case> cases{
        {{"-b1", "-g0.001", "-m2"}, ", best of 1 to 64 repeats, "},
        {{"-b3", "-g0.001", "-m2"}, ", best of 1 repeat, "},
        // Copy and Scale stream two arrays, Add and Triad three.
        {{"-b6", "-g0.05", "-m1"}, ", best of 20 to 28 repeats, "},
        {{"-b7", "-g0.001", "-m1"}, ", best of 2 to 64 repeats, "},
    };
    for (const repeats_case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const korvanis_result text = run_korvanis(c.arguments);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::string header = lines_of(text.out).front();
        EXPECT_NE(header.find(c.best_of), std::string::npos) << header;
        // The JSON comes from a second run, so the comparison relies on equal options giving equal
        // repeat counts.
        std::vector<std::string> with_json = c.arguments;
        with_json.push_back("--json");
        const korvanis_result json = run_korvanis(with_json);
        ASSERT_EQ(json.status, 0) << json.err;
        // Starting at the opposite extremes lets the first line set both. With no lines the range
        // would read backwards and match no case.
        std::uint64_t fewest = UINT64_MAX, most = 0;
        const nlohmann::json document = nlohmann::json::parse(json.out);
        for (const nlohmann::json& line : document.at("lines")) {
            fewest = std::min<std::uint64_t>(fewest, line.at("repeats"));
            most = std::max<std::uint64_t>(most, line.at("repeats"));
        }
        const std::string counted =
            fewest == most ? std::to_string(most) : std::to_string(fewest) + " to " + std::to_string(most);
        // Position 0 makes this a prefix test, and leaving off the final "s" lets one form serve
        // "1 repeat" and "20 to 28 repeats".
        EXPECT_EQ(c.best_of.find(", best of " + counted + " repeat"), 0u) << c.best_of;
    }
}

TEST(output_locale, FiguresUseAPointUnderADecimalCommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the storage the returned
    // pointer refers to.
    const std::string former = std::setlocale(LC_NUMERIC, nullptr);
    const bool installed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Restored before the skip and before any parsing: std::stod follows this process's locale and
    // under a decimal comma would read "97579.12" as 97579.
    std::setlocale(LC_NUMERIC, former.c_str());
    if (!installed)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // LC_ALL takes precedence over LANG and over an inherited LC_NUMERIC. A figure printed with a
    // comma then fails the line form.
    const korvanis_result result = run_korvanis({"-b6", "-g0.01", "-m1"}, {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result_lines(lines_of(result.out)).size(), 5u);
}

}  // namespace
