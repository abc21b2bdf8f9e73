// A kernel that computes the wrong thing fails the run instead of printing a figure.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "arrays.h"
#include "cpus.h"
#include "kernels.h"
#include "options.h"
#include "runs.h"

namespace {

void stores_nothing(void*, std::size_t, std::uint64_t) {}
double loads_nothing(const void*, std::size_t, std::uint64_t) { return 0; }
void streams_nothing(void*, const void*, const void*, std::size_t, std::uint64_t) {}
// Writes only the first half of a, as a loop with a wrong bound would.
void copies_half(void* a, const void* b, const void*, std::size_t bytes, std::uint64_t) { __builtin_memcpy(a, b, bytes / 2); }

// What run_test wrote to its checked output, read back from the file under it.
struct run_outcome {
    int status;
    std::string out;
    std::string err;
};

run_outcome run(const korvanis::run_options& options, const korvanis::kernel_table& kernels)
{
    std::FILE* file = std::tmpfile();
    std::ostringstream err;
    int status = 0;
    {
        korvanis::checked_output out(fileno(file), "the results", err);
        status = korvanis::run_test(options, kernels, out, err);
    }
    std::string written;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        written += static_cast<char>(c);
    std::fclose(file);
    return {status, written, err.str()};
}

using breakage = void (*)(korvanis::kernel_table&);

struct broken_case {
    const char* name;
    int test;
    breakage breaks;
    const char* error_names;  // the test and the figure the one error line must name
};

void PrintTo(const broken_case& c, std::ostream* os) { *os << c.name; }

// Both the cached and the non-temporal form, so that the array size does not matter.
void break_write(korvanis::element_kernels& element, korvanis::write_kernel with)
{
    element.write = with;
    element.write_non_temporal = with;
}

void break_stream(korvanis::element_kernels& element, korvanis::stream_kernel korvanis::stream_kernels::*which,
                  korvanis::stream_kernel with)
{
    element.cached.*which = with;
    element.non_temporal.*which = with;
}

const broken_case broken_cases[] = {
    {"int_write", 1, [](korvanis::kernel_table& t) { break_write(t.integer, stores_nothing); },
     "INTmark (writing), Block 1 Kb ("},
    {"int_read", 2, [](korvanis::kernel_table& t) { t.integer.read = loads_nothing; }, "INTmark (reading), Block 1 Kb ("},
    {"int_copy", 3, [](korvanis::kernel_table& t) { break_stream(t.integer, &korvanis::stream_kernels::copy, streams_nothing); },
     "INTmem, Copy ("},
    {"int_add_half", 3, [](korvanis::kernel_table& t) { break_stream(t.integer, &korvanis::stream_kernels::add, copies_half); },
     "INTmem, Add ("},
    {"float_write", 4, [](korvanis::kernel_table& t) { break_write(t.floating, stores_nothing); },
     "FLOATmark (writing), Block 1 Kb ("},
    {"float_read", 5, [](korvanis::kernel_table& t) { t.floating.read = loads_nothing; }, "FLOATmark (reading), Block 1 Kb ("},
    {"float_scale", 6,
     [](korvanis::kernel_table& t) { break_stream(t.floating, &korvanis::stream_kernels::scale, streams_nothing); },
     "FLOATmem, Scale ("},
    // Triad computed as Add leaves b + c where b + 3c belongs.
    {"float_triad_as_add", 6,
     [](korvanis::kernel_table& t) { break_stream(t.floating, &korvanis::stream_kernels::triad, t.floating.cached.add); },
     "FLOATmem, Triad ("},
    // 3 to 1 sums d with the read kernel and, moving four arrays a pass, ends its rounds before Reads only.
    {"mix_read", 9, [](korvanis::kernel_table& t) { t.floating.read = loads_nothing; }, "Read/write mix, 3 to 1 ("},
    // 3 to 1 is Add and a sum: Add's half-written array fails it first.
    {"mix_add_half", 9, [](korvanis::kernel_table& t) { break_stream(t.floating, &korvanis::stream_kernels::add, copies_half); },
     "Read/write mix, 3 to 1 ("},
    {"mix_copy", 9, [](korvanis::kernel_table& t) { break_stream(t.floating, &korvanis::stream_kernels::copy, streams_nothing); },
     "Read/write mix, 1 to 1 ("},
    {"mix_write", 9, [](korvanis::kernel_table& t) { break_write(t.floating, stores_nothing); }, "Read/write mix, Writes only ("},
    // The load of test 8 is checked as test 9's mixes are.
    {"loaded_read", 8, [](korvanis::kernel_table& t) { t.floating.read = loads_nothing; }, "Loaded latency, Delay 0 ns ("},
};

// Test 8 needs a CPU to chase and one to load, test 10 two CPUs to pass a line between.
std::size_t threads_for(int test)
{
    return test == korvanis::loaded_latency_test || test == korvanis::core_to_core_test ? 2 : 1;
}

class results_check : public ::testing::TestWithParam<broken_case> {};

TEST_P(results_check, AWrongResultIsOneErrorLineAndNoFigures)
{
    const broken_case& c = GetParam();
    if (threads_for(c.test) > korvanis::usable_cpus().size())
        GTEST_SKIP() << "needs " << threads_for(c.test) << " CPUs";
    korvanis::kernel_table kernels = *korvanis::usable_kernels().front();
    c.breaks(kernels);
    for (bool json : {false, true}) {
        korvanis::run_options options;
        options.test = c.test;
        options.threads = threads_for(c.test);
        options.gigabytes = 0.005;
        options.megabytes = 1;
        options.json = json;
        const run_outcome outcome = run(options, kernels);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        const std::string& error = outcome.err;
        EXPECT_EQ(error.rfind(std::string("korvanis: ") + c.error_names, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(BrokenKernels, results_check, ::testing::ValuesIn(broken_cases),
                         [](const ::testing::TestParamInfo<broken_case>& info) { return std::string(info.param.name); });

TEST(results_check, RightKernelsPass)
{
    for (int test = korvanis::first_test; test <= korvanis::last_test; ++test) {
        if (threads_for(test) > korvanis::usable_cpus().size())
            continue;
        korvanis::run_options options;
        options.test = test;
        options.threads = threads_for(test);
        options.gigabytes = 0.005;
        options.megabytes = 1;
        for (const korvanis::kernel_table* set : korvanis::usable_kernels()) {
            const run_outcome outcome = run(options, *set);
            EXPECT_EQ(outcome.status, 0) << set->name << ": " << outcome.err;
            EXPECT_EQ(outcome.err, "");
            EXPECT_NE(outcome.out, "");
        }
    }
}

// A wrong result in the suite's fourth test loses the three tests before it too: nothing is printed.
TEST(results_check, AWrongResultInTheSuitePrintsNoTest)
{
    korvanis::kernel_table kernels = korvanis::generic_kernel_table;
    break_write(kernels.floating, stores_nothing);
    korvanis::run_options options;
    options.suite = true;
    options.gigabytes = 0.005;
    options.megabytes = 1;
    const run_outcome outcome = run(options, kernels);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "korvanis: test 4: FLOATmark (writing), Block 1 Kb (generic write kernel): the block does not hold the "
              "values stored\n");
}

// One element off anywhere in the array, by a single bit, is found; 0 and -0 differ for the check.
template <class Element>
void check_finds_each_wrong_element(Element value, Element wrong)
{
    constexpr std::size_t bytes = 3 * korvanis::kernel_granule;
    constexpr std::size_t count = bytes / sizeof(Element);
    alignas(64) Element array[count];
    const bool floating = sizeof(Element) == sizeof(double);
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, count / 2 + 3, count - 1}) {
        std::fill(array, array + count, value);
        EXPECT_TRUE(korvanis::holds_only(array, bytes, floating, static_cast<double>(value)));
        array[at] = wrong;
        EXPECT_FALSE(korvanis::holds_only(array, bytes, floating, static_cast<double>(value))) << "element " << at;
    }
}

TEST(results_check, TheCheckFindsOneWrongElementAnywhere)
{
    check_finds_each_wrong_element<std::uint32_t>(4, 4 | 0x80000000u);
    check_finds_each_wrong_element<double>(0.0, -0.0);
    check_finds_each_wrong_element<double>(10.0, std::nextafter(10.0, 11.0));
}

}  // namespace
