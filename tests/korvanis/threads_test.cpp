// Runs on several worker threads, as a user asks for them with -t.

#include <sched.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvanis_run.h"

namespace {

// Runs korvanis with -t and checks what a user sees: the header's thread count and sizes, the
// label of the last line, and the refusals when too few CPUs are usable. The parameterised cases
// run on the CPUs the test process has and are skipped where those are too few. The affinity test
// narrows its own mask to one CPU, collects all its runs, and restores the mask before it judges
// them.
struct threads_case {
    std::vector<std::string> arguments;
    std::size_t threads;  // 0: all usable CPUs
    std::string last_label;
};

// Brackets show where each argument ends, which tells -t2 from -t followed by a separate 2.
void PrintTo(const threads_case& c, std::ostream* os)
{
    for (const std::string& a : c.arguments)
        *os << '[' << a << ']';
}

class on_threads : public ::testing::TestWithParam<threads_case> {};

TEST_P(on_threads, HeaderNamesTheThreadsAndTheSizePerThread)
{
    const threads_case& c = GetParam();
    const std::size_t threads = c.threads == 0 ? usable_cpu_count() : c.threads;
    // A count of 1 is skipped too, even when it comes from -t0, because a header for one thread
    // does not mention threads.
    if (threads < 2 || threads > usable_cpu_count())
        GTEST_SKIP() << "needs " << threads << " CPUs";
    const korvanis_result result = run_korvanis(c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_GE(lines.size(), 2u);
    // The leading comma and space anchor the number, so that 2 threads does not match inside 12
    // threads.
    EXPECT_NE(lines.front().find(", " + std::to_string(threads) + " threads, 1 Mb per array per thread, 0.01 Gb per "),
              std::string::npos)
        << lines.front();
    // The suite tests tell headers from result lines by the missing colon.
    EXPECT_EQ(lines.front().find(':'), std::string::npos) << lines.front();
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    EXPECT_EQ(lines.back().rfind(c.last_label + ":", 0), 0u) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(AllTests, on_threads,
                         ::testing::Values(threads_case{{"-b1", "-t2", "-g0.01", "-m1"}, 2, "Block 1024 Kb"},
                                           threads_case{{"-b2", "-t", "2", "-g0.01", "-m1"}, 2, "Block 1024 Kb"},
                                           threads_case{{"-b3", "-t0", "-g0.01", "-m1"}, 0, "AVERAGE"},
                                           threads_case{{"-b4", "-t2", "-g0.01", "-m1"}, 2, "Block 1024 Kb"},
                                           threads_case{{"-b5", "-t2", "-g0.01", "-m1"}, 2, "Block 1024 Kb"},
                                           threads_case{{"-b6", "-t2", "-g0.01", "-m1"}, 2, "AVERAGE"}));

// taskset and cgroups narrow the CPUs korvanis may use: -t counts only those.
TEST(affinity, OnlyTheCpusOfTheMaskCount)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    // Ends without a bound because a running thread's mask holds at least one CPU.
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // A child process inherits the mask of the thread that starts it, so narrowing this thread
    // narrows the programs it launches.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);

    const korvanis_result too_many = run_korvanis({"-b3", "-t2", "-g0.01", "-m1"});
    const korvanis_result all = run_korvanis({"-b3", "-t0", "-g0.01", "-m1"});
    const korvanis_result loaded = run_korvanis({"-b8", "-g0.01"});
    const korvanis_result pairs = run_korvanis({"-b10"});
    // Restored before any result is checked: a failing ASSERT returns from the test at once and
    // would leave the following tests on one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);

    EXPECT_EQ(too_many.status, 2);
    // The comma ends the number, so an upper limit such as 16 would not pass for 1.
    EXPECT_NE(too_many.err.find("from 0 to 1,"), std::string::npos) << too_many.err;
    ASSERT_EQ(all.status, 0) << all.err;
    // One thread: the header the front-end has always read.
    EXPECT_EQ(all.out.find("threads"), std::string::npos) << all.out;
    // Test 8 runs on all CPUs by default, and one is not enough.
    EXPECT_EQ(loaded.status, 2);
    EXPECT_EQ(loaded.out, "");
    EXPECT_NE(loaded.err.find("test 8 cannot run on the one CPU this process may use"), std::string::npos) << loaded.err;
    // So does test 10, which has no pair on one CPU.
    EXPECT_EQ(pairs.status, 2);
    EXPECT_EQ(pairs.out, "");
    EXPECT_NE(pairs.err.find("test 10 cannot run on the one CPU this process may use"), std::string::npos) << pairs.err;
}

}  // namespace
