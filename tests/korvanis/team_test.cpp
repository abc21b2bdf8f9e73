// Which CPUs the workers get, and that they really run there.

#include <sched.h>
#include <string>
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

INSTANTIATE_TEST_SUITE_P(Topologies, cpu_order,
                         ::testing::Values(order_case{"no_siblings", {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
                                           // Siblings numbered far apart, as most x86 firmware does: 0 and 2 share a core.
                                           order_case{"siblings_apart", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {0, 1, 2, 3}},
                                           // Siblings numbered next to each other: 0 and 1 share a core.
                                           order_case{"siblings_adjacent", {{0, 0}, {1, 0}, {2, 2}, {3, 2}}, {0, 2, 1, 3}},
                                           // A mask that leaves out a core's first CPU still puts one CPU per core first.
                                           order_case{"partial_mask", {{3, 2}, {1, 0}, {2, 2}}, {1, 2, 3}},
                                           order_case{"unsorted_input", {{5, 4}, {4, 4}, {1, 0}, {0, 0}}, {0, 4, 1, 5}}),
                         [](const ::testing::TestParamInfo<order_case>& info) { return std::string(info.param.name); });

TEST(team, EachWorkerRunsOnItsOwnCpu)
{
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
    const auto time = workers.timed([&](std::size_t worker) { ran[worker] = 1; });
    EXPECT_EQ(ran, std::vector<int>(cpus.size(), 1));
    EXPECT_GT(time.count(), 0);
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
