// Which CPUs the workers get, and that they really run there.

#include <chrono>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "cpus.h"
#include "team.h"

namespace {

struct order_case {
    const char* name;
    std::vector<korvanis::cpu_place> places;
    std::vector<int> expected;
};

void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class cpu_order : public ::testing::TestWithParam<order_case> {};

TEST_P(cpu_order, OnePerPhysicalCoreBeforeAnySibling)
{
    EXPECT_EQ(korvanis::order_by_core(GetParam().places), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Topologies, cpu_order,
    ::testing::Values(order_case{"no_siblings", {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
                      // Siblings numbered far apart, as most x86 firmware does: 0 and 2 share a core.
                      order_case{"siblings_apart", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {0, 1, 2, 3}},
                      // Siblings numbered next to each other: 0 and 1 share a core.
                      order_case{"siblings_adjacent", {{0, 0}, {1, 0}, {2, 2}, {3, 2}}, {0, 2, 1, 3}},
                      // A mask that leaves out a core's first CPU still puts one CPU per core first.
                      order_case{"partial_mask", {{3, 2}, {1, 0}, {2, 2}}, {1, 2, 3}},
                      order_case{"unsorted_input", {{5, 4}, {4, 4}, {1, 0}, {0, 0}}, {0, 4, 1, 5}},
                      // Little cores numbered first, as ARM boards do: the big ones come first.
                      order_case{"big_little", {{0, 0, 446}, {1, 1, 446}, {2, 2, 1024}, {3, 3, 1024}}, {2, 3, 0, 1}}),
    [](const ::testing::TestParamInfo<order_case>& info) { return std::string(info.param.name); });

// A team binds the calling thread to the first CPU; the next test gets the whole mask back.
class kept_affinity {
public:
    kept_affinity() { sched_getaffinity(0, sizeof mask_, &mask_); }
    ~kept_affinity() { sched_setaffinity(0, sizeof mask_, &mask_); }

private:
    cpu_set_t mask_;
};

TEST(team, EachWorkerRunsOnItsOwnCpu)
{
    const kept_affinity kept;
    std::vector<int> cpus = korvanis::usable_cpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    cpus.resize(std::min<std::size_t>(cpus.size(), 4));
    auto started = korvanis::team::start(cpus);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<korvanis::team>>(started)) << std::get<std::string>(started);
    korvanis::team& workers = *std::get<std::unique_ptr<korvanis::team>>(started);
    ASSERT_EQ(workers.size(), cpus.size());
    std::vector<int> seen(cpus.size(), -1);
    workers.run_each([&](std::size_t worker) { seen[worker] = sched_getcpu(); });
    EXPECT_EQ(seen, cpus);
    // Every worker's work counts in a timed run, not only the caller's.
    std::vector<int> ran(cpus.size(), 0);
    workers.timed([&](std::size_t worker) { ran[worker] = 1; });
    EXPECT_EQ(ran, std::vector<int>(cpus.size(), 1));
}

// One worker sleeps a known time, the others return at once: the repeat lasts at least that long,
// whichever worker it is.
TEST(team, ATimedRunCoversItsSlowestWorker)
{
    const kept_affinity kept;
    std::vector<int> cpus = korvanis::usable_cpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    cpus.resize(std::min<std::size_t>(cpus.size(), 4));
    auto started = korvanis::team::start(cpus);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<korvanis::team>>(started)) << std::get<std::string>(started);
    korvanis::team& workers = *std::get<std::unique_ptr<korvanis::team>>(started);
    constexpr auto nap = std::chrono::milliseconds(30);
    for (std::size_t sleeper = 0; sleeper < workers.size(); ++sleeper) {
        SCOPED_TRACE("worker " + std::to_string(sleeper) + " sleeps");
        const korvanis::repeat_time repeat = workers.timed([&](std::size_t worker) {
            if (worker == sleeper)
                std::this_thread::sleep_for(nap);
        });
        EXPECT_GE(repeat.time, nap);
    }
}

TEST(team, OneWorkerIsTheCallerLeftWhereTheSystemPutIt)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    auto started = korvanis::team::start({korvanis::usable_cpus().front()});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<korvanis::team>>(started));
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// Worker 0 is bound while a team of several lives; the next test of a suite must find the CPUs as they were.
TEST(team, TheCallerRunsWhereItDidOnceTheTeamHasEnded)
{
    const std::vector<int> cpus = korvanis::usable_cpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "needs 2 CPUs";
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    {
        auto started = korvanis::team::start({cpus[0], cpus[1]});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<korvanis::team>>(started));
        cpu_set_t during;
        ASSERT_EQ(sched_getaffinity(0, sizeof during, &during), 0);
        EXPECT_EQ(CPU_COUNT(&during), 1);
    }
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST(team, AWorkerThatCannotBeBoundIsAnError)
{
    const std::vector<int> cpus = korvanis::usable_cpus();
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // One past the CPUs this machine is configured with cannot be bound to.
    const int outside = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
    auto started = korvanis::team::start({cpus.front(), outside});
    ASSERT_TRUE(std::holds_alternative<std::string>(started));
    EXPECT_NE(std::get<std::string>(started).find("to CPU " + std::to_string(outside)), std::string::npos)
        << std::get<std::string>(started);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
