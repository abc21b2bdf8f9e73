// Every kernel of every set this processor runs against a plain scalar loop over the same data.

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays.h"
#include "kernels.h"

namespace {

using korvanis::kernel_granule;

using table_choice = const korvanis::kernel_table*;

// Lengths are whole granules, as every caller passes; odd counts of them leave no
// power-of-two pattern for a wrong loop bound to hide behind.
const std::size_t lengths[] = {kernel_granule, 3 * kernel_granule, 17 * kernel_granule};
// The read sum must grow with the number of passes, while a writing kernel must leave the same
// array after three passes as after one.
const std::uint64_t pass_counts[] = {1, 3};

// Three arrays of equal size, refilled by each construction, so a kernel's result never depends on
// what an earlier one left behind. The byte length must be a multiple of the element size for
// count to cover it all.
template <class Element>
struct arrays {
    explicit arrays(std::size_t bytes) : count(bytes / sizeof(Element)), storage(*korvanis::array_set::allocate(3, bytes))
    {
        for (std::size_t i = 0; i < count; ++i) {
            // The write kernels store 1, so an element they skip still shows 99.
            a()[i] = static_cast<Element>(99);
            // b runs through 1 to 1000 and c through 0, 7, 1, 8, 2 and so on with a period of 13.
            // The differing periods make a shifted index or swapped arrays show up.
            b()[i] = static_cast<Element>(i % 1000 + 1);
            c()[i] = static_cast<Element>(i * 7 % 13);
        }
    }
    Element* a() { return static_cast<Element*>(storage.array(0)); }
    Element* b() { return static_cast<Element*>(storage.array(1)); }
    Element* c() { return static_cast<Element*>(storage.array(2)); }
    std::size_t count;
    korvanis::array_set storage;
};

// The kernel is a pointer to member, so one row serves both the cached and the non-temporal set,
// for either element type.
struct stream_case {
    const char* name;
    korvanis::stream_kernel korvanis::stream_kernels::*kernel;
    std::function<double(double b, double c)> reference;
};

// The factor is 3 in both scale and triad. Element 1 has b = 2 and c = 7, so the four rows expect
// 2, 6, 9 and 23.
const stream_case stream_cases[] = {
    {"copy", &korvanis::stream_kernels::copy, [](double b, double) { return b; }},
    {"scale", &korvanis::stream_kernels::scale, [](double b, double) { return 3 * b; }},
    {"add", &korvanis::stream_kernels::add, [](double b, double c) { return b + c; }},
    {"triad", &korvanis::stream_kernels::triad, [](double b, double c) { return b + 3 * c; }},
};

// Checks both write forms, the read and the eight stream kernels for each length and pass count.
// It must return void, because a failed ASSERT leaves the function with a plain return.
template <class Element>
void check_element_kernels(const korvanis::element_kernels& kernels)
{
    for (std::size_t bytes : lengths) {
        for (std::uint64_t passes : pass_counts) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(passes) + " passes");
            for (const auto& [form, write] :
                 {std::pair{"cached", kernels.write}, std::pair{"non-temporal", kernels.write_non_temporal}}) {
                arrays<Element> data(bytes);
                write(data.a(), bytes, passes);
                for (std::size_t i = 0; i < data.count; ++i)
                    ASSERT_EQ(data.a()[i], Element(1)) << form << " write, element " << i;
            }
            {
                arrays<Element> data(bytes);
                double expected = 0;
                // Whole numbers this small add up exactly in a double, in whatever order a vector
                // loop takes them, so the sum can be compared without a tolerance.
                for (std::size_t i = 0; i < data.count; ++i)
                    expected += static_cast<double>(data.b()[i]);
                EXPECT_EQ(kernels.read(data.b(), bytes, passes), expected * static_cast<double>(passes)) << "read";
            }
            for (const auto& [set_name, set] :
                 {std::pair{"cached", &kernels.cached}, std::pair{"non-temporal", &kernels.non_temporal}}) {
                for (const stream_case& kernel : stream_cases) {
                    arrays<Element> data(bytes);
                    (set->*kernel.kernel)(data.a(), data.b(), data.c(), bytes, passes);
                    for (std::size_t i = 0; i < data.count; ++i) {
                        // Reference values are worked out in double for both element types. The
                        // largest is 3 * 1000 = 3000, which a 32-bit integer holds without
                        // wrapping.
                        const double expected =
                            kernel.reference(static_cast<double>(data.b()[i]), static_cast<double>(data.c()[i]));
                        ASSERT_EQ(static_cast<double>(data.a()[i]), expected)
                            << set_name << ' ' << kernel.name << ", element " << i;
                    }
                }
            }
        }
    }
}

// The parameter comes from usable_kernels(), which keeps instructions this processor lacks from
// being run.
class kernels : public ::testing::TestWithParam<table_choice> {};

TEST_P(kernels, IntegerKernelsMatchTheScalarLoop) { check_element_kernels<std::uint32_t>(GetParam()->integer); }

TEST_P(kernels, FloatingKernelsMatchTheScalarLoop) { check_element_kernels<double>(GetParam()->floating); }

INSTANTIATE_TEST_SUITE_P(UsableSets, kernels, ::testing::ValuesIn(korvanis::usable_kernels()),
                         [](const ::testing::TestParamInfo<table_choice>& info) { return std::string(info.param->name); });

TEST(kernel_choice, KorvanisKernelsNamesAUsableSetInAnyCase)
{
    const std::vector<const korvanis::kernel_table*> usable = korvanis::usable_kernels();
    // The generic set closes the list, and the front of the list is what select_kernels returns
    // when nothing is chosen.
    EXPECT_EQ(usable.back(), &korvanis::generic_kernel_table);
    // A null pointer and an empty string both count as no choice.
    for (const char* unset : {static_cast<const char*>(nullptr), ""})
        EXPECT_EQ(std::get<const korvanis::kernel_table*>(korvanis::select_kernels(unset)), usable.front());
    // select_kernels returns either a table or an error text, so std::get throws and fails the
    // test if a usable name is refused.
    for (const korvanis::kernel_table* set : usable) {
        std::string upper(set->name), lower(set->name);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& name : {upper, lower})
            EXPECT_EQ(std::get<const korvanis::kernel_table*>(korvanis::select_kernels(name.c_str())), set) << name;
    }
    // The line break in the name must come back as a backslash and an n, which keeps the message
    // on one line.
    const auto unknown = korvanis::select_kernels("mmx\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
    EXPECT_EQ(std::get<std::string>(unknown).rfind("KORVANIS_KERNELS='mmx\\n' names no kernel set", 0), 0u)
        << std::get<std::string>(unknown);
}

}  // namespace
