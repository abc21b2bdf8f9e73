// The command line as the front-end and a user at a shell give it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvanis_run.h"

namespace {

// Runs the korvanis program with lists of arguments and checks its exit status, standard output
// and standard error. Command lines that must fail are bad_case values, fed from several tables to
// one parameterized test that runs each twice, plain and with --json. Command lines that must work
// are good_case values, checked by the start of the header and the label of the last line. Thread
// cases are built at run time because their limits depend on the machine's CPUs; the kernel
// choice, help and version have tests of their own.
struct bad_case {
    std::vector<std::string> arguments;
    // In these tables 2 goes with a command line that is refused as such, and 1 with a valid one
    // whose arrays do not fit in memory.
    int status;
    std::string error_names;  // what the one error line must mention
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// bad_case. The brackets show where arguments end: {"-b", "3.0"} prints as [-b][3.0], and an empty
// argument as [].
void PrintTo(const bad_case& c, std::ostream* os)
{
    for (const std::string& a : c.arguments)
        *os << '[' << a << ']';
}

class rejected : public ::testing::TestWithParam<bad_case> {};

TEST_P(rejected, OneLineOnStandardErrorNothingOnStandardOutput)
{
    const bad_case& c = GetParam();
    const korvanis_result result = run_korvanis(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = lines_of(result.err);
    // An assertion, not an expectation, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.error_names), std::string::npos) << lines[0];
    EXPECT_EQ(result.err.back(), '\n');

    // Asking for JSON changes nothing about a failure.
    std::vector<std::string> with_json{"--json"};
    // --json goes in front so that a list ending in an option without its value still ends that
    // way. Put last, it would become the value: {"-b1", "-g", "-m16"} shows that -g takes whatever
    // argument follows.
    with_json.insert(with_json.end(), c.arguments.begin(), c.arguments.end());
    const korvanis_result json_result = run_korvanis(with_json);
    EXPECT_EQ(json_result.status, result.status);
    EXPECT_EQ(json_result.out, "");
    // The memory available moves between the two runs; the rest of the line does not.
    const std::vector<std::string> json_lines = lines_of(json_result.err);
    ASSERT_EQ(json_lines.size(), 1u) << json_result.err;
    // Where " but only" does not occur, find gives npos and substr keeps the whole line, so those
    // errors must match in full.
    EXPECT_EQ(json_lines[0].substr(0, json_lines[0].find(" but only")), lines[0].substr(0, lines[0].find(" but only")));
}

// A command line without -b gets this text too, which is why {} and {"-g1"} expect it.
const std::string test_range = "from 1 to 10, or all";
const std::string gigabyte_range = "greater than 0 and at most 1000";
// The upper limit is itself in range: -m1048576 passes this check and fails later for lack of
// memory with status 1, while -m1048577 stops here with status 2.
const std::string megabyte_range = "from 1 to 1048576";

// The echo cases show what is escaped: control characters, bytes that are not valid UTF-8 and the
// backslash itself, so that a typed backslash cannot pass for an escape. A complete two-byte
// character stays as it is, but the lone \xc3 after it is escaped. \xc2\x9b is valid UTF-8 yet a
// control character, so both its bytes are escaped. Its literal is split before "1m" because C++
// would otherwise read the 1 as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, rejected,
    ::testing::Values(
        bad_case{{}, 2, test_range}, bad_case{{"-g1"}, 2, test_range}, bad_case{{"-b0"}, 2, test_range},
        bad_case{{"-b11"}, 2, test_range}, bad_case{{"-b-1"}, 2, test_range}, bad_case{{"-bx"}, 2, test_range},
        bad_case{{"-b1x"}, 2, test_range}, bad_case{{"-b", "3.0"}, 2, test_range}, bad_case{{"-b"}, 2, "-b needs a value"},
        bad_case{{"-b1", "-g0"}, 2, gigabyte_range}, bad_case{{"-b1", "-g-1"}, 2, gigabyte_range},
        bad_case{{"-b1", "-g", "-1"}, 2, gigabyte_range}, bad_case{{"-b1", "-gabc"}, 2, gigabyte_range},
        bad_case{{"-b1", "-g1,5"}, 2, gigabyte_range}, bad_case{{"-b1", "-g1.5Mb"}, 2, gigabyte_range},
        bad_case{{"-b1", "-gnan"}, 2, gigabyte_range}, bad_case{{"-b1", "-ginf"}, 2, gigabyte_range},
        bad_case{{"-b1", "-g1001"}, 2, gigabyte_range}, bad_case{{"-b1", "-g"}, 2, "-g needs a value"},
        bad_case{{"-b1", "-g", "-m16"}, 2, gigabyte_range}, bad_case{{"-b1", "-m0"}, 2, megabyte_range},
        bad_case{{"-b1", "-m-3"}, 2, megabyte_range}, bad_case{{"-b1", "-m1.5"}, 2, megabyte_range},
        bad_case{{"-b1", "-m1048577"}, 2, megabyte_range}, bad_case{{"-b1", "-m99999999999999999999"}, 2, megabyte_range},
        bad_case{{"-b1", "-x"}, 2, "expected -b, -g, -m"}, bad_case{{"-b1", "extra"}, 2, "'extra'"},
        bad_case{{"--bogus"}, 2, "'--bogus'"},
        // Echoed values keep the error on one line.
        bad_case{{"-b", "3\n4"}, 2, "'3\\n4'"}, bad_case{{"-b1", "-g\t1"}, 2, "'\\t1'"},
        bad_case{{"-b1", "-m\xff"}, 2, "'\\xff'"}, bad_case{{"x\r\x1b[2J"}, 2, "'x\\r\\x1b[2J'"},
        bad_case{{"-b", "\xc3\xa9\xc3"}, 2, "'\xc3\xa9\\xc3'"}, bad_case{{"-b", "\xed\xa0\x80"}, 2, "'\\xed\\xa0\\x80'"},
        bad_case{{"-b", "a\\n"}, 2, "'a\\\\n'"},
        bad_case{{"-b", "\xc2\x9b"
                        "1m"},
                 2,
                 "'\\xc2\\x9b1m'"},
        // Checked before anything is allocated: three 1 Tb arrays fit no test machine.
        bad_case{{"-b3", "-m1048576"}, 1, "-m can be at most"}, bad_case{{"-b6", "-m1048576"}, 1, "-m can be at most"},
        bad_case{{"-b2", "-m1048576"}, 1, "-m can be at most"}, bad_case{{"-b7", "-m1048576"}, 1, "-m can be at most"}));

// Only the exact lower-case word selects the suite; other capitals or trailing characters get the
// same error as a bad number.
INSTANTIATE_TEST_SUITE_P(Suite, rejected,
                         ::testing::Values(bad_case{{"-bALL"}, 2, test_range}, bad_case{{"-b", "all7"}, 2, test_range},
                                           // A failure names the test of the suite it stopped at.
                                           bad_case{
                                               {"-b", "all", "-m1048576"}, 1, "korvanis: test 1: 1 array(s) of 1048576 Mb"}));

// Only the empty text is checked against this whole ending; the other cases stop at the part that
// names their own fault.
const std::string memory_form = "expected what you know of the memory, such as its modules, as plain text of at most 256 "
                                "characters without control characters";

// The string constructor can repeat one char only, and the character needed here takes two bytes:
// 257 copies are 514 bytes but 257 characters.
std::string repeated(const std::string& text, std::size_t times)
{
    std::string whole;
    for (std::size_t i = 0; i < times; ++i)
        whole += text;
    return whole;
}

// Characters, not bytes, are counted: 257 two-byte characters are one too many.
INSTANTIATE_TEST_SUITE_P(
    MemoryText, rejected,
    ::testing::Values(bad_case{{"-b1", "--memory", ""}, 2, "--memory is empty; " + memory_form},
                      bad_case{{"-b1", "--memory=" + repeated("\xc3\xa9", 257)}, 2, "--memory is 257 characters long; "},
                      bad_case{{"-b1", "--memory", "DDR4\t3200"}, 2, "--memory holds a control character (\\t) at character 5"},
                      bad_case{{"-b1", "--memory", "DDR4 \xc2\x85"}, 2, "a control character (\\xc2\\x85) at character 6"},
                      bad_case{{"-b1", "--memory", "ab\xff"}, 2, "--memory holds a byte that is not UTF-8 at character 3"},
                      bad_case{{"-b1", "--memory"}, 2, "--memory needs a value"}));

// "--mix=" gives an empty value and gets this list, whereas "--mix" at the end of the line has no
// value at all and gets "needs a value".
const std::string mix_range = "expected one of 1:0, 3:1, 2:1, 1:1, 0:1 (reads to writes)";

// Status separates two kinds of size error: -m1 does not suit test 8 and is a usage error, 2,
// while -m1048576 is a valid size for test 9 that memory cannot hold, 1. "--mixed" shows that a
// longer word is not taken for --mix, and "4K" that page sizes are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    LoadedLatencyAndMix, rejected,
    ::testing::Values(
        bad_case{{"-b8", "--mix", "4:1"}, 2, mix_range}, bad_case{{"-b8", "--mix=1-1"}, 2, mix_range},
        bad_case{{"-b8", "--mix="}, 2, mix_range}, bad_case{{"-b8", "--mix"}, 2, "--mix needs a value"},
        bad_case{{"-b8", "--mixed"}, 2, "unknown argument '--mixed'"},
        bad_case{{"-b9", "--mix", "1:1"}, 2, "--mix applies to test 8 only"},
        bad_case{{"-b", "all", "--mix", "1:1"}, 2, "--mix applies to test 8 only"},
        // The chase must pass the cache, whatever the machine's cache is.
        bad_case{{"-b8", "-m1"}, 2, "-m 1 does not apply to test 8, whose block must be larger than the last-level cache of "},
        bad_case{{"-b9", "-m1048576"}, 1, "-m can be at most"},
        // Test 10's round trips are set by the count of CPUs, not by an amount of data.
        bad_case{{"-b10", "-g1"}, 2, "-g does not apply to test 10"},
        bad_case{{"-b10", "-m4"}, 2, "-m does not apply to test 10"},
        bad_case{{"-b10", "--pages", "4k"}, 2, "--pages does not apply to test 10"},
        bad_case{{"-b1", "--pages", "1g"}, 2, "--pages '1g' is not a page size; expected 4k or 2m"},
        bad_case{{"-b1", "--pages=4K"}, 2, "--pages '4K' is not a page size"},
        bad_case{{"-b1", "--pages"}, 2, "--pages needs a value"}));

// With 4 usable CPUs the range reads "from 0 to 4" and the case one past the end is -t5.
std::vector<bad_case> thread_cases()
{
    const std::string cpus = std::to_string(usable_cpu_count());
    const std::string thread_range = "from 0 to " + cpus;
    std::vector<bad_case> cases{
        {{"-b1", "-t-1"}, 2, thread_range},
        {{"-b1", "-t", "-1"}, 2, thread_range},
        {{"-b1", "-tx"}, 2, thread_range},
        {{"-b1", "-t1.5"}, 2, thread_range},
        {{"-b1", "-t" + std::to_string(usable_cpu_count() + 1)}, 2, thread_range},
        {{"-b1", "-t99999999999999999999"}, 2, thread_range},
        {{"-b1", "-t"}, 2, "-t needs a value"},
    };
    // With one CPU, -t2 is already out of range and would get the range error instead of the ones
    // expected here.
    if (usable_cpu_count() > 1) {
        // The latency test times one chain of loads.
        cases.push_back({{"-b7", "-t2"}, 2, "-t 2 does not apply to test 7"});
        // The error names what was typed, not what it stands for.
        cases.push_back({{"-t0", "-b7"}, 2, "-t 0 does not apply to test 7"});
        // Test 8 needs a CPU to chase and one to load.
        cases.push_back({{"-b8", "-t1"}, 2, "-t 1 does not apply to test 8, which needs one CPU to chase and at least one"});
        // Test 10 passes a line between two CPUs.
        cases.push_back({{"-b10", "-t1"}, 2, "-t 1 does not apply to test 10, which passes a cache line between two CPUs"});
        // All workers' arrays are counted before anything is allocated.
        cases.push_back({{"-b3", "-t2", "-m1048576"}, 1, "with -t 2, -m can be at most"});
        // Here -t0 is reported as the count it stands for, "with -t 4" on 4 CPUs, because the
        // limit on -m depends on that count.
        cases.push_back({{"-b1", "-t0", "-m1048576"}, 1, "with -t " + cpus + ", -m can be at most"});
    }
    return cases;
}

// This gives 7 cases on one CPU and 13 on more, so the indexes in the test names reach different
// ends on different machines.
INSTANTIATE_TEST_SUITE_P(ThreadCounts, rejected, ::testing::ValuesIn(thread_cases()));

struct good_case {
    std::vector<std::string> arguments;
    // Only the start is compared, up to the point where the header goes on with details of the
    // run.
    std::string header_start;
    // Written without its colon, which the test adds. For the block tests it shows that -m was
    // obeyed: -m3 must end at 3 * 1024 = 3072 Kb.
    std::string last_label;
};

void PrintTo(const good_case& c, std::ostream* os)
{
    for (const std::string& a : c.arguments)
        *os << '[' << a << ']';
}

class accepted : public ::testing::TestWithParam<good_case> {};

TEST_P(accepted, RunsTheChosenTestWithTheGivenSizes)
{
    const good_case& c = GetParam();
    const korvanis_result result = run_korvanis(c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    // front() and back() below need a line to exist, and a run must print at least one result
    // under its header.
    ASSERT_GE(lines.size(), 2u) << result.out;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines.front().rfind(c.header_start, 0), 0u) << lines.front();
    // The added colon makes the label match to its end.
    EXPECT_EQ(lines.back().rfind(c.last_label + ":", 0), 0u) << lines.back();
}

// Besides both ways of giving a value, the cases vary the order of the options and the spelling of
// the number (0.01, 1e-2, .01). The small -g and -m keep real runs short.
INSTANTIATE_TEST_SUITE_P(
    GluedOrSeparate, accepted,
    ::testing::Values(good_case{{"-b1", "-g0.01", "-m1"}, "INTmark (writing) with ", "Block 1024 Kb"},
                      good_case{{"-b", "2", "-g", "0.01", "-m", "2"}, "INTmark (reading) with ", "Block 2048 Kb"},
                      good_case{{"-m1", "-g1e-2", "-b3"}, "INTmem with ", "AVERAGE"},
                      good_case{{"-b4", "-g.01", "-m3"}, "FLOATmark (writing) with ", "Block 3072 Kb"},
                      // The last of a repeated option counts.
                      good_case{{"-b1", "-b5", "-g0.01", "-m1"}, "FLOATmark (reading) with ", "Block 1024 Kb"},
                      good_case{{"-b6", "-g0.01", "-m1"}, "FLOATmem with ", "AVERAGE"},
                      good_case{{"-b7", "-g0.01", "-m1"}, "Load latency over ", "Block 1024 Kb"},
                      good_case{{"-b", "3", "-t", "1", "-g0.01", "-m1"}, "INTmem with ", "AVERAGE"}));

// The arguments are valid by themselves, so the failure can come only from the KORVANIS_KERNELS
// setting passed in the second list.
TEST(kernel_choice, ASetThisProcessorCannotRunIsAUsageError)
{
    const korvanis_result result = run_korvanis({"-b1", "-g0.01", "-m1"}, {"KORVANIS_KERNELS=altivec"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The comparison stops at "expected " because the sets listed after it depend on the
    // processor.
    EXPECT_EQ(result.err.rfind("korvanis: KORVANIS_KERNELS='altivec' names no kernel set this processor can run; expected ", 0),
              0u)
        << result.err;
    EXPECT_EQ(lines_of(result.err).size(), 1u);
}

// -b1 comes first in the command line, yet usage must be printed and not that test's results.
TEST(help, PrintsUsageTestsAndUnitsOnStandardOutput)
{
    for (const char* option : {"-h", "--help"}) {
        const korvanis_result result = run_korvanis({"-b1", option});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("Usage: korvanis -bN [-gN] [-mN] [-tN] [--mix R:W] [--pages 4k|2m] [--json]\n"
                                   "                [--memory TEXT]\n",
                                   0),
                  0u);
        // Fragments are searched for one by one, so the text around them may change, and a failure
        // names the missing one.
        for (const char* needed :
             {"FLOATmem", "Load latency", "Mb = 1048576 bytes", "best of 64", "(default 4)", "Default 16; with -b all",
              "(default 1;", "--json", "--memory TEXT", "ns per load", "Loaded latency", "Read/write mix", "--mix R:W",
              "--pages 4k|2m", "Core to core"})
            EXPECT_NE(result.out.find(needed), std::string::npos) << needed;
    }
}

TEST(version, PrintsTheProjectVersionOnStandardOutput)
{
    const korvanis_result result = run_korvanis({"-b1", "--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // KORVANIS_VERSION must be defined as a quoted string, since it is joined to the literals
    // beside it. The whole output is compared, so a result line from -b1 would fail the test.
    EXPECT_EQ(result.out, "korvanis " KORVANIS_VERSION "\n");
}

}  // namespace
