// Test 10 as its readers meet it: a matrix of every pair of the CPUs used, then its headline
// figures, as text and as JSON.

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvanis_run.h"

namespace {

// Three CPUs where the machine has them: three pairs, few enough to be quick.
std::string cpus_used() { return std::to_string(std::min<std::size_t>(3, usable_cpu_count())); }

// The output is a header, a line of column heads, one row per CPU and three headline figures, so 1
// + 1 + 3 + 3 = 8 lines with three CPUs. That count is asserted before any line is indexed, which
// the fixed positions below rely on.
TEST(core_to_core_output, AMatrixOfEveryPairThenTheMedianLowestAndHighest)
{
    if (usable_cpu_count() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    const korvanis_result result = run_korvanis({"-b10", "-t" + cpus_used()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    const std::size_t cpus = std::stoul(cpus_used());
    ASSERT_EQ(lines.size(), 1 + 1 + cpus + 3) << result.out;
    // Matching at position 0 pins the start of the header without fixing what follows the comma.
    EXPECT_EQ(lines[0].rfind("Core to core latency between each pair of " + cpus_used() + " CPUs, ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" round trips per pair in 8 samples"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(':'), std::string::npos) << lines[0];

    // Every line but the header holds a colon, as every test's lines do.
    std::istringstream columns(lines[1]);
    std::string word, second;
    columns >> word >> second;
    EXPECT_EQ(word + ' ' + second, "To CPU:");
    std::vector<std::string> numbers;
    while (columns >> word)
        numbers.push_back(word);
    ASSERT_EQ(numbers.size(), cpus) << lines[1];
    // The heads are compared as numbers, since as text "10" would sort before "9". They also serve
    // as the expected labels of the rows below.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end(),
                               [](const std::string& x, const std::string& y) { return std::stoi(x) < std::stoi(y); }));
    // Holds the figures as printed, so the two cells of a pair must agree to the last digit. Two
    // pairs may happen to share a figure, giving a count of 4, so the check is for an even count
    // and not for exactly 2.
    std::multiset<std::string> figures;
    for (std::size_t row = 0; row < cpus; ++row) {
        std::istringstream cells(lines[2 + row]);
        cells >> word >> second;
        EXPECT_EQ(word + ' ' + second, "CPU " + numbers[row] + ":");
        for (std::size_t column = 0; column < cpus; ++column) {
            // Extraction fails if a row has fewer cells than there are CPUs, which stops the test
            // before an old word is checked again.
            ASSERT_TRUE(cells >> word) << lines[2 + row];
            if (row == column)
                EXPECT_EQ(word, "-");
            else {
                EXPECT_TRUE(std::regex_match(word, std::regex("[0-9]+\\.[0-9][0-9]"))) << word;
                EXPECT_GT(std::stod(word), 0.0);
                figures.insert(word);
            }
        }
    }
    // Each pair fills both of its cells.
    for (const std::string& figure : figures)
        EXPECT_EQ(figures.count(figure) % 2, 0u) << figure;

    // The third group is the figure alone. The pair of CPUs after the unit is optional, so a line
    // with or without it matches.
    const std::regex headline(R"((Median|Lowest|Highest):( +)([0-9]+\.[0-9][0-9]) ns( \(CPU [0-9]+ and [0-9]+\))?)");
    std::vector<double> values;
    for (std::size_t i = lines.size() - 3; i < lines.size(); ++i) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[i], parts, headline)) << '"' << lines[i] << '"';
        values.push_back(std::stod(parts[3]));
    }
    // The figures are read in line order: median, lowest, highest.
    EXPECT_LE(values[1], values[0]);
    EXPECT_LE(values[0], values[2]);
}

TEST(core_to_core_output, JsonGivesEveryPairOnceAndTheHeadlines)
{
    if (usable_cpu_count() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    const korvanis_result result = run_korvanis({"-b10", "-t" + cpus_used(), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    const std::size_t cpus = std::stoul(cpus_used());
    EXPECT_EQ(document.at("test"), 10);
    EXPECT_EQ(document.at("name"), "Core to core");
    EXPECT_EQ(document.at("threads"), cpus);
    EXPECT_EQ(document.at("unit").at("name"), "ns");
    EXPECT_GT(document.at("round_trips"), 0);
    std::set<std::pair<int, int>> seen;
    // The starting values lie outside any real latency, so the first pair replaces both.
    double lowest = 1e300, highest = 0;
    for (const nlohmann::json& pair : document.at("pairs")) {
        const int from = pair.at("from"), to = pair.at("to");
        EXPECT_LT(from, to);
        // The insertion reports false for a pair already seen. As from is below to, the same pair
        // cannot return with its ends swapped.
        EXPECT_TRUE(seen.insert({from, to}).second) << from << ' ' << to;
        lowest = std::min(lowest, pair.at("ns").get<double>());
        highest = std::max(highest, pair.at("ns").get<double>());
    }
    // With no repeats, the number of pairs is enough to show none is left out: three CPUs give 3 *
    // 2 / 2 = 3.
    EXPECT_EQ(seen.size(), cpus * (cpus - 1) / 2);
    // Compared exactly, so the headline must carry the same value as the pair it comes from,
    // without further rounding.
    EXPECT_EQ(document.at("lowest"), lowest);
    EXPECT_EQ(document.at("highest"), highest);
    EXPECT_LE(document.at("lowest"), document.at("median"));
    EXPECT_LE(document.at("median"), document.at("highest"));
}

}  // namespace
