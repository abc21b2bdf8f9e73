// -b all: tests 1 to 7 and 10 in one run, and the system's description in every JSON document.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvanis_run.h"

namespace {

using json = nlohmann::ordered_json;

// The same members in the same order at every level, and the same type where both are known
// (null stands for what a machine does not say); array elements are compared with the example's first.
void expect_same_shape(const json& example, const json& found, const std::string& at)
{
    // A null on either side ends the comparison for the whole subtree, so nothing below it is
    // checked.
    if (example.is_null() || found.is_null())
        return;
    // Integers and floating-point values count as one type, and their values are not compared.
    if (example.is_number() && found.is_number())
        return;
    // An ASSERT in a helper returns from this call alone; the caller goes on with the next member
    // and can report further differences.
    ASSERT_EQ(example.type_name(), found.type_name()) << at;
    if (example.is_object()) {
        std::vector<std::string> wanted, seen;
        for (const auto& [key, value] : example.items())
            wanted.push_back(key);
        for (const auto& [key, value] : found.items())
            seen.push_back(key);
        // ordered_json keeps the order of the document, so comparing the key lists checks order as
        // well as presence. It has to come before the lookups below, where at() would throw on a
        // missing key.
        ASSERT_EQ(seen, wanted) << at;
        for (const auto& [key, value] : example.items())
            expect_same_shape(value, found.at(key), at + "/" + key);
    } else if (example.is_array() && !example.empty()) {
        // An empty array in the output passes, and an empty one in the example accepts any
        // elements.
        for (std::size_t i = 0; i < found.size(); ++i)
            expect_same_shape(example.front(), found.at(i), at + "/" + std::to_string(i));
    }
}

json example_suite()
{
    // If the file cannot be opened, parse meets empty input and throws, so the test fails instead
    // of comparing with nothing.
    std::ifstream file(KORVANIS_SUITE_EXAMPLE);
    return json::parse(file);
}

TEST(suite, OneDocumentShapedAsTheExampleWithTestSevenOnOneThread)
{
    if (usable_cpu_count() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    const korvanis_result result = run_korvanis({"-b", "all", "-g0.01", "-m1", "-t2", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const json document = json::parse(result.out);
    const json example = example_suite();
    // The tests differ in their members (the mem tests' average): each against its own example.
    const std::vector<int> numbers{1, 2, 3, 4, 5, 6, 7, 10};
    ASSERT_EQ(document.at("tests").size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        expect_same_shape(example.at("tests").at(i), document.at("tests").at(i), "/tests/" + std::to_string(i));
        EXPECT_EQ(document.at("tests").at(i).at("test"), numbers[i]);
        // Test 7 times one chain; test 10 passes a line between every pair of CPUs.
        const std::size_t threads = numbers[i] == 7 ? 1 : numbers[i] == 10 ? usable_cpu_count() : 2;
        EXPECT_EQ(document.at("tests").at(i).at("threads"), threads);
    }
    json without_tests = document, example_without_tests = example;
    without_tests.erase("tests");
    example_without_tests.erase("tests");
    expect_same_shape(example_without_tests, without_tests, "");
    EXPECT_EQ(document.at("suite"), "all");
    EXPECT_EQ(document.at("options"), json::parse(R"({"gigabytes": 0.01, "megabytes": 1, "threads": 2, "latency_threads": 1})"));
    EXPECT_FALSE(document.at("tests").at(0).contains("system"));
}

TEST(suite, TextIsEachTestsOutputInTurn)
{
    const korvanis_result result = run_korvanis({"-ball", "-g0.01", "-m1"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> headers;
    std::size_t lines_after_last_header = 0;
    for (const std::string& line : lines_of(result.out)) {
        if (line.find(':') == std::string::npos) {
            headers.push_back(line);
            lines_after_last_header = 0;
        } else
            ++lines_after_last_header;
    }
    // Test 10 where there is a pair of CPUs.
    const bool pairs = usable_cpu_count() > 1;
    ASSERT_EQ(headers.size(), pairs ? 8u : 7u) << result.out;
    // Each header is the one its test prints alone.
    for (int test = 1; test <= 7; ++test) {
        const korvanis_result alone = run_korvanis({"-b" + std::to_string(test), "-g0.01", "-m1"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(headers[static_cast<std::size_t>(test - 1)], lines_of(alone.out).front());
    }
    if (pairs) {
        const korvanis_result alone = run_korvanis({"-b10"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(headers.back(), lines_of(alone.out).front());
    }
    // The matrix's column line, a line per CPU and three headlines; else test 7's eleven blocks.
    EXPECT_EQ(lines_after_last_header, pairs ? 1 + usable_cpu_count() + 3 : 11u);
}

// Without -m the suite's blocks and arrays reach past the last-level cache, and its headers say so.
TEST(suite, WithoutMItsArraysAreFourTimesTheLastLevelCache)
{
    const korvanis_result result = run_korvanis({"-b", "all", "-g0.001", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json document = json::parse(result.out);
    std::uint64_t cache = 0;
    for (const json& each : document.at("system").at("caches"))
        if (each.at("type") != "Instruction")
            cache = std::max<std::uint64_t>(cache, each.at("bytes"));
    if (cache == 0)
        GTEST_SKIP() << "the system describes no cache";
    std::uint64_t megabytes = 1;
    while (megabytes * 1024 * 1024 < 4 * cache)
        megabytes *= 2;
    EXPECT_EQ(document.at("options").at("megabytes"), megabytes);
    // Every curve ends in memory, and the mem tests stream it; test 10 has pairs, not lines.
    for (const json& test : document.at("tests")) {
        EXPECT_EQ(test.at("megabytes"), megabytes) << test.at("test");
        if (test.at("test") == 10)
            continue;
        EXPECT_EQ(test.at("lines").back().at("where"), "memory") << test.at("test");
        EXPECT_EQ(test.at("lines").front().at("where"), test.at("lines").size() == 4 ? "memory" : "L1") << test.at("test");
    }

    const korvanis_result text = run_korvanis({"-b", "all", "-g0.001"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::ostringstream cache_megabytes;
    cache_megabytes << static_cast<double>(cache) / (1024 * 1024);
    const std::string note = ", -m " + std::to_string(megabytes) +
                             " by default with -b all, the smallest power of two at least four times the " +
                             cache_megabytes.str() + " Mb last-level cache";
    // Test 10 has no arrays: its header has no note.
    std::size_t headers = 0;
    for (const std::string& line : lines_of(text.out))
        if (line.find(':') == std::string::npos && line.rfind("Core to core", 0) != 0) {
            ++headers;
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), note.size())), note);
        }
    EXPECT_EQ(headers, 7u);
}

// The description beside what the system says through other means than the files korvanis reads.
TEST(system_member, DescribesThisMachine)
{
    const auto before = std::chrono::system_clock::now();
    const korvanis_result result = run_korvanis({"-b1", "-g0.01", "-m1", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json document = json::parse(result.out);
    std::vector<std::string> members;
    for (const auto& [key, value] : document.items())
        members.push_back(key);
    // The members of before, then system.
    EXPECT_EQ(members, (std::vector<std::string>{"test", "name", "kernels", "threads", "gigabytes", "megabytes", "unit", "cpu",
                                                 "lines", "pages", "seconds", "system"}));
    const json& system = document.at("system");
    expect_same_shape(example_suite().at("system"), system, "/system");

    const json& processor = system.at("processor");
    EXPECT_EQ(processor.at("model_name"), document.at("cpu"));
    EXPECT_EQ(processor.at("cpus"), usable_cpu_count());
    EXPECT_EQ(processor.at("online_cpus"), sysconf(_SC_NPROCESSORS_ONLN));
    if (!processor.at("cores").is_null()) {
        EXPECT_GE(processor.at("cores"), processor.at("sockets"));
        EXPECT_LE(processor.at("cores").get<long>() * processor.at("threads_per_core").get<long>(),
                  2 * sysconf(_SC_NPROCESSORS_ONLN));
        EXPECT_GE(processor.at("cores").get<long>() * processor.at("threads_per_core").get<long>(),
                  sysconf(_SC_NPROCESSORS_ONLN));
    }
    for (const json& cache : system.at("caches")) {
        EXPECT_GE(cache.at("level"), 1);
        EXPECT_LE(cache.at("level"), 4);
        EXPECT_GT(cache.at("bytes"), 0);
        EXPECT_GE(cache.at("shared_by"), 1);
    }
    struct sysinfo memory {};
    ASSERT_EQ(sysinfo(&memory), 0);
    const double total = static_cast<double>(memory.totalram) * memory.mem_unit;
    EXPECT_NEAR(system.at("memory").at("bytes").get<double>(), total, 1024.0);
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(system.at("kernel"), names.release);
    EXPECT_EQ(system.at("korvanis").at("kernels"), document.at("kernels"));
    EXPECT_TRUE(system.at("hypervisor").is_boolean());
    EXPECT_EQ(system.at("memory").at("description"), nullptr);

    std::tm parts{};
    std::istringstream date(system.at("date").get<std::string>());
    date >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%SZ");
    ASSERT_FALSE(date.fail()) << system.at("date");
    const auto when = std::chrono::system_clock::from_time_t(timegm(&parts));
    EXPECT_LE(before - std::chrono::seconds(1), when);
    EXPECT_LE(when, std::chrono::system_clock::now());
}

// What the user knows of the memory goes into the document as typed, up to 256 characters of any script.
TEST(system_member, CarriesWhatTheUserKnowsOfTheMemory)
{
    std::string text = "2 x 16 Gb \"DDR4-3200\" CL16, Kingston <KF432C16BB/16> \xc3\xa9 ";
    while (text.size() < 256)
        text += "\xc3\xa9";
    const korvanis_result result = run_korvanis({"-b1", "-g0.001", "-m1", "--json", "--memory", text});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(json::parse(result.out).at("system").at("memory").at("description"), text);

    const korvanis_result text_only = run_korvanis({"-b1", "-g0.001", "-m1", "--memory", "DDR5"});
    EXPECT_EQ(text_only.status, 2);
    EXPECT_EQ(text_only.out, "");
    EXPECT_EQ(text_only.err, "korvanis: --memory describes the memory in the JSON document; give --json too\n");
}

}  // namespace
