// The JSON document in place of the text: one document, the same figures, their spread.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvanis_run.h"

namespace {

// Runs korvanis with --json once for each row of a table and checks the parsed document against
// that row. The loop over the document's lines gathers labels and the sum of the best figures,
// which are compared with the row and the average after it. Measured figures differ between
// machines and runs, so they are held only to their order, their range and their agreement with
// one another. A second test covers the page figures, in the JSON and in the text header.
struct json_case {
    std::vector<std::string> arguments;
    int test;
    std::string name;
    std::size_t threads;
    std::string unit;
    std::vector<std::string> labels;
    std::uint64_t last_bytes;
};

// GoogleTest finds this by argument type and prints a failing row as its command line, such as
// [-b1][-g0.01][-m1][--json].
void PrintTo(const json_case& c, std::ostream* os)
{
    for (const std::string& a : c.arguments)
        *os << '[' << a << ']';
}

// Doubles from 1 while below last_kb, then adds last_kb itself. 1024 therefore appears once, after
// 512, and 3072 follows 2048 although it is no power of two.
std::vector<std::string> blocks_up_to(int last_kb)
{
    std::vector<std::string> labels;
    for (int kb = 1; kb < last_kb; kb *= 2)
        labels.push_back("Block " + std::to_string(kb) + " Kb");
    labels.push_back("Block " + std::to_string(last_kb) + " Kb");
    return labels;
}

const std::vector<std::string> mem_labels{"Copy", "Scale", "Add", "Triad"};

class json_output : public ::testing::TestWithParam<json_case> {};

TEST_P(json_output, OneDocumentWithEveryLineAndItsSpread)
{
    const json_case& c = GetParam();
    // Skipped before the run, since the check below wants each worker on a CPU of its own.
    if (c.threads > usable_cpu_count())
        GTEST_SKIP() << "needs " << c.threads << " CPUs";
    const korvanis_result result = run_korvanis(c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const nlohmann::json document = nlohmann::json::parse(result.out);  // throws unless exactly one document

    EXPECT_EQ(document.at("test"), c.test);
    EXPECT_EQ(document.at("name"), c.name);
    EXPECT_EQ(document.at("threads"), c.threads);
    EXPECT_EQ(document.at("gigabytes"), 0.01);
    EXPECT_EQ(document.at("unit").at("name"), c.unit);
    // A default-constructed json is null: the key must be present even for ns, as at() throws when
    // it is missing.
    EXPECT_EQ(document.at("unit").at("bytes"), c.unit == "Mb/s" ? nlohmann::json(1048576) : nlohmann::json());
    EXPECT_TRUE(document.at("cpu").is_string() || document.at("cpu").is_null());
    const std::set<std::string> kernel_sets{"AVX512", "AVX2", "SSE2", "NEON", "generic", "scalar"};
    EXPECT_TRUE(kernel_sets.contains(document.at("kernels").get<std::string>())) << document.at("kernels");

    std::vector<std::string> labels;
    double sum = 0;
    // Where the data lived, nearest first: never nearer as the blocks grow.
    const std::vector<std::string> places{"L1", "L2", "L3", "L4", "memory"};
    // Index into places of the previous line's level. Equal neighbours pass, so L1, L1, L2 is fine
    // and L2, L1 fails.
    std::size_t nearest = 0;
    for (const nlohmann::json& line : document.at("lines")) {
        labels.push_back(line.at("label"));
        const auto place = std::find(places.begin(), places.end(), line.at("where").get<std::string>());
        // An unknown place would otherwise count as index 5, past memory, and pass the order
        // check.
        ASSERT_NE(place, places.end()) << line;
        EXPECT_GE(static_cast<std::size_t>(place - places.begin()), nearest) << line;
        nearest = static_cast<std::size_t>(place - places.begin());
        const double best = line.at("best"), median = line.at("median"), worst = line.at("worst");
        EXPECT_GT(worst, 0.0);
        // A rate is best when highest, a time when lowest.
        if (c.unit == "Mb/s") {
            EXPECT_GE(best, median);
            EXPECT_GE(median, worst);
        } else {
            EXPECT_LE(best, median);
            EXPECT_LE(median, worst);
        }
        EXPECT_GE(line.at("repeats"), 1);
        // The best repeat's slowest worker over its fastest; one worker is its own fastest.
        EXPECT_GE(line.at("worker_spread"), 1.0);
        if (c.threads == 1) {
            EXPECT_EQ(line.at("worker_spread"), 1.0);
            EXPECT_FALSE(line.contains("workers"));
        } else {
            // Each worker's CPU, each once, and its time: the slowest over the fastest is the spread.
            const nlohmann::json& workers = line.at("workers");
            ASSERT_EQ(workers.size(), c.threads) << line;
            // A set drops duplicates, so two workers that both report CPU 0 leave one entry and
            // fail the size check below.
            std::set<int> cpus;
            // Start values beyond any real time, so the first worker replaces both.
            double fastest = 1e300, slowest = 0;
            for (const nlohmann::json& worker : workers) {
                cpus.insert(worker.at("cpu").get<int>());
                fastest = std::min(fastest, worker.at("seconds").get<double>());
                slowest = std::max(slowest, worker.at("seconds").get<double>());
            }
            EXPECT_EQ(cpus.size(), c.threads) << line;
            // Stops before the division: a zero time would make the ratio meaningless.
            ASSERT_GT(fastest, 0.0) << line;
            // Times of 0.010 and 0.012 seconds, for example, must come with a spread of 1.2, give
            // or take 0.001.
            EXPECT_NEAR(slowest / fastest, line.at("worker_spread").get<double>(), 0.001) << line;
        }
        sum += best;
    }
    // Compares order and number as well, so a missing, repeated or swapped line fails.
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(document.at("lines").back().at("bytes"), c.last_bytes);
    // 1 Kb fits every first-level cache.
    if (c.labels.front() == "Block 1 Kb") {
        EXPECT_EQ(document.at("lines").front().at("where"), "L1");
    }
    // Only the mem tests carry an average, the mean of their four best figures. The tolerance is
    // just over half of 0.01, which admits an average rounded to two decimals.
    if (c.test == 3 || c.test == 6)
        EXPECT_NEAR(document.at("average").get<double>(), sum / 4, 0.0051);
    else
        EXPECT_FALSE(document.contains("average"));
}

// Every row passes -g0.01, which the test body expects as a constant. last_bytes is the -m value
// times 1048576, so -m3 gives 3145728. The option order varies between rows, with --json first in
// one of them.
INSTANTIATE_TEST_SUITE_P(
    AllTests, json_output,
    ::testing::Values(
        json_case{{"-b1", "-g0.01", "-m1", "--json"}, 1, "INTmark (writing)", 1, "Mb/s", blocks_up_to(1024), 1048576},
        json_case{{"--json", "-b2", "-g0.01", "-m3"}, 2, "INTmark (reading)", 1, "Mb/s", blocks_up_to(3072), 3145728},
        json_case{{"-b3", "-g0.01", "-m1", "--json"}, 3, "INTmem", 1, "Mb/s", mem_labels, 1048576},
        json_case{{"-b4", "-g0.01", "-m1", "--json", "-t2"}, 4, "FLOATmark (writing)", 2, "Mb/s", blocks_up_to(1024), 1048576},
        json_case{{"-b5", "-g0.01", "-m1", "--json"}, 5, "FLOATmark (reading)", 1, "Mb/s", blocks_up_to(1024), 1048576},
        json_case{{"-b6", "-g0.01", "-m2", "--json", "-t2"}, 6, "FLOATmem", 2, "Mb/s", mem_labels, 2097152},
        json_case{{"-b7", "-g0.01", "-m1", "--json"}, 7, "Load latency", 1, "ns", blocks_up_to(1024), 1048576}));

}  // namespace

namespace {

// What the kernel gave the arrays, always in the JSON; in the header only where --pages chose.
TEST(pages_output, TheJsonSaysWhatTheArraysGotAndTheHeaderWhatWasAskedFor)
{
    const korvanis_result given = run_korvanis({"-b7", "-g0.01", "-m4", "--json"});
    ASSERT_EQ(given.status, 0) << given.err;
    const nlohmann::json pages = nlohmann::json::parse(given.out).at("pages");
    // The key is there even when --pages was not given, with null as its value.
    EXPECT_TRUE(pages.at("asked").is_null());
    // 4u << 20 is the 4 MB of -m4; the arrays may take more, not less.
    EXPECT_GE(pages.at("bytes"), 4u << 20);
    EXPECT_LE(pages.at("huge_bytes"), pages.at("bytes"));

    // Base pages only: none of the arrays on huge pages, and the header says so.
    const korvanis_result small = run_korvanis({"-b7", "-g0.01", "-m4", "--pages", "4k", "--json"});
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(nlohmann::json::parse(small.out).at("pages").at("asked"), "4k");
    EXPECT_EQ(nlohmann::json::parse(small.out).at("pages").at("huge_bytes"), 0);
    // The same request as above, with the value joined by an equals sign instead of in its own
    // argument.
    const korvanis_result text = run_korvanis({"-b7", "-g0.01", "-m4", "--pages=4k"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string header = lines_of(text.out).front();
    EXPECT_NE(header.find(", 4 Kb pages asked for, 0 % of the arrays on huge pages"), std::string::npos) << header;
    // printed_average in the front-end test takes any line with a colon for a figure in a mark
    // test, so the header must stay free of them.
    EXPECT_EQ(header.find(':'), std::string::npos) << header;
    // Without --pages the header is as it always was.
    EXPECT_EQ(lines_of(run_korvanis({"-b7", "-g0.01", "-m4"}).out).front().find("pages"), std::string::npos);

    // Huge pages where the system gives them, else one clear error and nothing else.
    const korvanis_result huge = run_korvanis({"-b5", "-g0.01", "-m4", "--pages", "2m", "--json"});
    // Either outcome passes, as it depends on the machine. A run that did not exit normally has
    // status -1 and fails in the else branch.
    if (huge.status == 0)
        EXPECT_EQ(nlohmann::json::parse(huge.out).at("pages").at("asked"), "2m");
    else {
        EXPECT_EQ(huge.status, 2);
        // Even with --json a refusal leaves standard output empty, so a reader of it gets no
        // partial document.
        EXPECT_EQ(huge.out, "");
        // rfind from position 0 tests for a prefix only; what follows it is left open.
        EXPECT_EQ(huge.err.rfind("korvanis: --pages 2m: this system", 0), 0u) << huge.err;
    }
}

}  // namespace
