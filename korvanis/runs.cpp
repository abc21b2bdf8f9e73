#include "runs.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "arrays.h"
#include "cache_size.h"
#include "measure.h"
#include "result_line.h"
#include "units.h"

namespace korvanis {
namespace {

constexpr std::size_t mem_arrays = 3;

enum class test_kind { writing, reading, mem };

struct test_entry {
    const char* name;
    test_kind kind;
    bool floating;
};

constexpr std::array<test_entry, 6> catalogue{{
    {"INTmark (writing)", test_kind::writing, false},
    {"INTmark (reading)", test_kind::reading, false},
    {"INTmem", test_kind::mem, false},
    {"FLOATmark (writing)", test_kind::writing, true},
    {"FLOATmark (reading)", test_kind::reading, true},
    {"FLOATmem", test_kind::mem, true},
}};

std::string header(const test_entry& test, const kernel_table& kernels, const run_options& options, const char* per)
{
    return std::string(test.name) + " with " + kernels.name + " kernels, " + shortest_text(options.gigabytes) + " Gb per " + per +
           ", best of " + std::to_string(timed_repeats) + " repeats, Mb = " + std::to_string(megabyte) + " bytes\n";
}

void fill(void* array, std::size_t bytes, bool floating, double value)
{
    if (floating) {
        auto* elements = static_cast<double*>(array);
        for (std::size_t i = 0; i < bytes / sizeof(double); ++i)
            elements[i] = value;
    } else {
        auto* elements = static_cast<std::uint32_t*>(array);
        for (std::size_t i = 0; i < bytes / sizeof(std::uint32_t); ++i)
            elements[i] = static_cast<std::uint32_t>(value);
    }
}

// The result of the read kernels ends here so that their loads stay.
volatile double read_sink;

std::optional<array_set> allocate_or_report(std::size_t count, std::size_t bytes_each, std::ostream& err)
{
    const std::uint64_t needed = count * bytes_each;
    const std::uint64_t available = available_memory();
    if (available != 0 && needed > available) {
        err << "korvanis: " << count << " array(s) of " << bytes_each / megabyte << " Mb need " << needed / megabyte
            << " Mb but only " << available / megabyte << " Mb of memory is available; -m can be at most "
            << available / count / megabyte << " here\n";
        return std::nullopt;
    }
    auto arrays = array_set::allocate(count, bytes_each);
    if (!arrays)
        err << "korvanis: cannot allocate " << needed / megabyte << " Mb of memory; choose a smaller -m\n";
    return arrays;
}

struct figure {
    std::string label;
    rate_meter meter;
    std::function<void(std::uint64_t passes)> run;
};

// Round by round over all figures, so that every figure's repeats spread over the whole test.
void measure_all(std::vector<figure>& figures)
{
    std::uint64_t most_rounds = 0;
    for (const figure& line : figures)
        most_rounds = std::max(most_rounds, line.meter.round_count());
    for (std::uint64_t round = 0; round < most_rounds; ++round)
        for (figure& line : figures)
            if (round < line.meter.round_count())
                line.meter.run_round(line.run);
}

std::vector<std::size_t> block_sizes(std::size_t largest)
{
    std::vector<std::size_t> sizes;
    for (std::size_t size = kilobyte; size < largest; size *= 2)
        sizes.push_back(size);
    sizes.push_back(largest);
    return sizes;
}

int run_mark(const test_entry& test, const run_options& options, const kernel_table& kernels, checked_output& out,
             std::ostream& err)
{
    const std::size_t largest = options.megabytes * megabyte;
    auto arrays = allocate_or_report(1, largest, err);
    if (!arrays)
        return 1;
    void* block = arrays->array(0);
    fill(block, largest, test.floating, 1.0);

    const element_kernels& element = test.floating ? kernels.floating : kernels.integer;
    out << header(test, kernels, options, "block");
    if (!out.send())
        return 1;
    std::vector<figure> figures;
    for (std::size_t size : block_sizes(largest)) {
        std::function<void(std::uint64_t)> run;
        if (test.kind == test_kind::writing)
            run = [&element, block, size](std::uint64_t passes) { element.write(block, size, passes); };
        else
            run = [&element, block, size](std::uint64_t passes) {
                read_sink = read_sink + element.read(block, size, passes);
            };
        figures.push_back({"Block " + std::to_string(size / kilobyte) + " Kb", rate_meter(size, options.gigabytes), run});
    }
    measure_all(figures);
    for (const figure& line : figures)
        out << result_line(line.label, line.meter.best_rate()) << '\n';
    return out.send() ? 0 : 1;
}

int run_mem(const test_entry& test, const run_options& options, const kernel_table& kernels, checked_output& out,
            std::ostream& err)
{
    const std::size_t bytes = options.megabytes * megabyte;
    auto arrays = allocate_or_report(mem_arrays, bytes, err);
    if (!arrays)
        return 1;
    void* a = arrays->array(0);
    const void* b = arrays->array(1);
    const void* c = arrays->array(2);
    fill(a, bytes, test.floating, 0.0);
    fill(arrays->array(1), bytes, test.floating, 1.0);
    fill(arrays->array(2), bytes, test.floating, 2.0);

    const element_kernels& element = test.floating ? kernels.floating : kernels.integer;
    struct kernel_choice {
        const char* label;
        std::size_t streams;
        stream_kernel stream_kernels::*kernel;
    };
    const std::array<kernel_choice, 4> choices{{
        {"Copy", 2, &stream_kernels::copy},
        {"Scale", 2, &stream_kernels::scale},
        {"Add", 3, &stream_kernels::add},
        {"Triad", 3, &stream_kernels::triad},
    }};

    out << header(test, kernels, options, "kernel");
    if (!out.send())
        return 1;
    std::vector<figure> figures;
    for (const kernel_choice& choice : choices) {
        const std::size_t working_set = choice.streams * bytes;
        // Measured crossover: streaming past the cache pays once the arrays fill half of it.
        const bool bypass_cache = working_set > last_level_cache() / 2;
        const stream_kernel kernel = (bypass_cache ? element.non_temporal : element.cached).*choice.kernel;
        figures.push_back({choice.label, rate_meter(working_set, options.gigabytes),
                           [kernel, a, b, c, bytes](std::uint64_t passes) { kernel(a, b, c, bytes, passes); }});
    }
    measure_all(figures);
    double printed_sum = 0;
    for (const figure& line : figures) {
        printed_sum += printed_value(line.meter.best_rate());
        out << result_line(line.label, line.meter.best_rate()) << '\n';
    }
    out << result_line("AVERAGE", printed_sum / static_cast<double>(figures.size())) << '\n';
    return out.send() ? 0 : 1;
}

}  // namespace

int run_test(const run_options& options, const kernel_table& kernels, checked_output& out, std::ostream& err)
{
    const test_entry& test = catalogue.at(static_cast<std::size_t>(options.test - first_test));
    if (test.kind == test_kind::mem)
        return run_mem(test, options, kernels, out, err);
    return run_mark(test, options, kernels, out, err);
}

}  // namespace korvanis
