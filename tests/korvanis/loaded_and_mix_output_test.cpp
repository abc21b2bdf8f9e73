// Tests 8 and 9 as a user meets them: their lines, as text and as JSON.

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvanis_run.h"

namespace {

// Runs the korvanis program with -b8 and -b9 and checks what it prints, once as text matched line
// by line against regular expressions and once as parsed JSON. Both forms are compared with the
// same label lists, so the order and spelling of the lines must agree between them. The test 8
// cases first get a block size from smallest_loaded_block(), because the smallest size accepted
// depends on the machine, and they skip where fewer than two CPUs are usable.
const std::vector<std::string> mix_labels{"Reads only", "3 to 1",    "3 to 1 NT",   "2 to 1",        "2 to 1 NT",
                                          "1 to 1",     "1 to 1 NT", "Writes only", "Writes only NT"};

TEST(mix_output, OneLinePerMixCachedAndNonTemporal)
{
    // Group 1 is the label, which cannot hold a colon, group 2 the padding and group 3 the figure.
    // regex_match must consume the whole line, so trailing text or a figure without exactly two
    // decimals fails.
    const std::regex line_form(R"(([^:]*):( +)([0-9]+\.[0-9][0-9]) Mb/s)");
    for (const std::string threads : {"1", "2"}) {
        // A thread count above the usable CPUs is a usage error, so on one CPU only "1" is run.
        if (std::stoul(threads) > usable_cpu_count())
            continue;
        const korvanis_result result = run_korvanis({"-b9", "-g0.01", "-m1", "-t" + threads});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        // One header and nine mixes make ten lines; the assertion also keeps lines[i + 1] below in
        // range.
        ASSERT_EQ(lines.size(), mix_labels.size() + 1) << result.out;
        EXPECT_EQ(lines.front().rfind("Read/write mix with ", 0), 0u) << lines.front();
        EXPECT_EQ(lines.front().find(':'), std::string::npos) << lines.front();
        for (std::size_t i = 0; i < mix_labels.size(); ++i) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(lines[i + 1], parts, line_form)) << '"' << lines[i + 1] << '"';
            EXPECT_EQ(parts[1], mix_labels[i]);
            EXPECT_GT(std::stod(parts[3]), 0.0) << lines[i + 1];
        }
    }
}

TEST(mix_output, JsonHasTheSameLinesAndMembersAsTheOtherTests)
{
    const korvanis_result result = run_korvanis({"-b9", "-g0.01", "-m1", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document.at("test"), 9);
    EXPECT_EQ(document.at("name"), "Read/write mix");
    EXPECT_EQ(document.at("unit").at("name"), "Mb/s");
    EXPECT_FALSE(document.contains("average"));
    std::vector<std::string> labels;
    for (const nlohmann::json& line : document.at("lines")) {
        labels.push_back(line.at("label"));
        EXPECT_EQ(line.at("bytes"), 1048576);
        // These figures are rates, so the best is the largest; test 8 reports times and has the
        // order reversed.
        EXPECT_GE(line.at("best"), line.at("median"));
        EXPECT_GE(line.at("median"), line.at("worst"));
        EXPECT_FALSE(line.contains("load"));
        // 1 Mb arrays, two to four of them a mix: in a cache or past it, as the machine's are.
        const std::set<std::string> places{"L1", "L2", "L3", "L4", "memory"};
        EXPECT_TRUE(places.contains(line.at("where").get<std::string>())) << line;
        // Stores past the cache leave the written array in memory.
        if (line.at("label").get<std::string>().ends_with(" NT") && document.at("kernels") != "generic") {
            // The generic kernel set is exempt: its NT lines need only name one of the places
            // above.
            EXPECT_EQ(line.at("where"), "memory") << line;
        }
    }
    EXPECT_EQ(labels, mix_labels);
}

// The smallest block test 8 takes here, as its own error says: just past the last-level cache.
std::string smallest_loaded_block()
{
    // 1 Mb is meant to be refused, and the refusal carries the machine's own minimum.
    const korvanis_result refused = run_korvanis({"-b8", "-m1", "-t2"});
    std::smatch parts;
    const std::regex hint(R"(expected -m ([0-9]+) or more)");
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(std::regex_search(refused.err, parts, hint)) << refused.err;
    // Without a match the expectation above has already failed; 64 only gives the caller a number
    // to go on with.
    return parts.empty() ? "64" : parts[1].str();
}

std::vector<std::string> loaded_labels()
{
    std::vector<std::string> labels;
    for (int delay : {0, 50, 100, 200, 400, 800, 1600, 3200, 6400})
        labels.push_back("Delay " + std::to_string(delay) + " ns");
    labels.push_back("No load");
    return labels;
}

TEST(loaded_latency_output, OneLinePerDelayWithTheLoadThenNoLoad)
{
    if (usable_cpu_count() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    const std::string block = smallest_loaded_block();
    // Of the two threads one chases and one loads, hence "1 thread" in the header; without --mix
    // the load is reads only.
    const korvanis_result result = run_korvanis({"-b8", "-t2", "-g0.01", "-m", block});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    // The header, nine delays and the line without load.
    ASSERT_EQ(lines.size(), 11u) << result.out;
    EXPECT_EQ(lines.front().find(':'), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(" in a " + block + " Mb block while 1 thread loads memory with reads only, "), std::string::npos)
        << lines.front();
    // Group 3 is the latency and group 5 the load's rate. The idle form ends after "ns", so a rate
    // on the last line fails.
    const std::regex loaded_form(R"((Delay [0-9]+ ns):( +)([0-9]+\.[0-9][0-9]) ns( +)([0-9]+\.[0-9][0-9]) Mb/s)");
    const std::regex idle_form(R"((No load):( +)([0-9]+\.[0-9][0-9]) ns)");
    std::vector<std::string> labels;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[i], parts, i + 1 < lines.size() ? loaded_form : idle_form)) << '"' << lines[i] << '"';
        labels.push_back(parts[1]);
        EXPECT_GT(std::stod(parts[3]), 0.0) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_GT(std::stod(parts[5]), 0.0) << lines[i];
        }
    }
    EXPECT_EQ(labels, loaded_labels());
}

TEST(loaded_latency_output, JsonGivesEachStepsDelayAndLoad)
{
    if (usable_cpu_count() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    const std::string block = smallest_loaded_block();
    const korvanis_result result = run_korvanis({"-b8", "-t2", "-g0.01", "-m" + block, "--mix", "3:1", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document.at("test"), 8);
    EXPECT_EQ(document.at("name"), "Loaded latency");
    EXPECT_EQ(document.at("threads"), 2);
    EXPECT_EQ(document.at("megabytes"), std::stoi(block));
    EXPECT_EQ(document.at("unit").at("name"), "ns");
    std::vector<std::string> labels;
    for (const nlohmann::json& line : document.at("lines")) {
        labels.push_back(line.at("label"));
        EXPECT_LE(line.at("best"), line.at("median"));
        EXPECT_LE(line.at("median"), line.at("worst"));
        // The block is larger than the last-level cache.
        EXPECT_EQ(line.at("where"), "memory");
        if (line.at("label") == "No load") {
            // Null rather than 0, since "Delay 0 ns" is a real step whose delay_ns is 0. at()
            // throws if the member is absent, so it must be there and be null.
            EXPECT_TRUE(line.at("delay_ns").is_null());
            EXPECT_TRUE(line.at("load").is_null());
        } else {
            // Ties the number to the text: a delay_ns of 50 must stand under "Delay 50 ns".
            EXPECT_EQ("Delay " + std::to_string(line.at("delay_ns").get<int>()) + " ns", line.at("label"));
            EXPECT_GT(line.at("load"), 0.0);
        }
    }
    EXPECT_EQ(labels, loaded_labels());
}

}  // namespace
