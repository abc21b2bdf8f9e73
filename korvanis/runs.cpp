/*
 * Runs one test or the whole suite and writes the reports once all of them have passed. A test
 * number picks a row of the catalogue, and the row's kind picks a builder that allocates and fills
 * the workers' arrays and returns figures: closures that run, check and convert one printed line
 * each. measure_all drives them round by round, then run turns the meters' times into a report.
 * The test between CPU pairs has no figures and takes a path of its own. The closures refer to the
 * team and the arrays, which must outlive them.
 */
#include "runs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "arrays.h"
#include "cache_size.h"
#include "core_to_core.h"
#include "cpus.h"
#include "latency.h"
#include "loaded_latency.h"
#include "measure.h"
#include "mix.h"
#include "report.h"
#include "result_line.h"
#include "system_info.h"
#include "team.h"
#include "units.h"

namespace korvanis {
namespace {

using clock = std::chrono::steady_clock;

// The a, b and c of the stream kernels, as arrays 0, 1 and 2 of each worker's set.
constexpr std::size_t mem_arrays = 3;

// The kind decides which function builds the figures in run. Writing and reading share
// mark_figures, and core_to_core leaves before any team or array is made.
enum class test_kind { writing, reading, mem, latency, loaded_latency, mix, core_to_core };

struct test_entry {
    const char* name;
    test_kind kind;
    // Chooses doubles over 32-bit integers in the mark and mem tests. The other tests don't read
    // it: the mix and the load under latency take the floating kernels outright.
    bool floating;
};

// A row's position is its test number, counted from first_test, so a row moved here renumbers the
// tests. The array's size is last_test, which must grow along with the rows.
constexpr std::array<test_entry, last_test> catalogue{{
    {"INTmark (writing)", test_kind::writing, false},
    {"INTmark (reading)", test_kind::reading, false},
    {"INTmem", test_kind::mem, false},
    {"FLOATmark (writing)", test_kind::writing, true},
    {"FLOATmark (reading)", test_kind::reading, true},
    {"FLOATmem", test_kind::mem, true},
    {"Load latency", test_kind::latency, false},
    {"Loaded latency", test_kind::loaded_latency, true},
    {"Read/write mix", test_kind::mix, true},
    {"Core to core", test_kind::core_to_core, false},
}};

// A run's failure: the line korvanis writes on standard error, without its "korvanis: ".
using failure = std::string;

// `repeats`: "64 repeats", as repeats_text gives it.
std::string header(const test_entry& test, const kernel_table& kernels, const run_options& options, const char* per,
                   const std::string& repeats)
{
    std::string threads;
    std::string per_thread;
    // With one thread both strings stay empty and the line reads "16 Gb per block, best of ...".
    // With four it reads "4 threads, 64 Mb per array per thread, 16 Gb per block per thread, best
    // of ...".
    if (options.threads > 1) {
        threads = std::to_string(options.threads) + " threads, " + std::to_string(options.megabytes) +
                  " Mb per array per thread, ";
        per_thread = " per thread";
    }
    return std::string(test.name) + " with " + kernels.name + " kernels, " + threads + shortest_text(options.gigabytes) +
           " Gb per " + per + per_thread + ", best of " + repeats + ", Mb = " + std::to_string(megabyte) + " bytes";
}

// Every worker's arrays, allocated and first written by the worker itself, so that they
// sit on the memory node next to its CPU.
using worker_arrays = std::vector<std::optional<array_set>>;

// `shape` gives each worker's count of arrays and their size.
failure allocate_each(team& workers, const std::function<std::pair<std::size_t, std::size_t>(std::size_t worker)>& shape,
                      page_choice pages, worker_arrays& into)
{
    // Sized before the workers start, so that each one writes only to its own slot and the vector
    // never moves under them.
    into.resize(workers.size());
    workers.run_each([&](std::size_t worker) {
        const auto [count, bytes_each] = shape(worker);
        // A failed allocation just leaves the worker's slot empty. The calling thread looks for
        // empty slots once all workers are done, and makes one message for all of them.
        if (std::optional<array_set> made = array_set::allocate(count, bytes_each, pages))
            into[worker].emplace(std::move(*made));
    });
    std::uint64_t needed = 0;
    // Shape is asked again here, after the workers called it side by side: it must give the same
    // answer each time and change no shared state.
    for (std::size_t worker = 0; worker < workers.size(); ++worker)
        needed += static_cast<std::uint64_t>(shape(worker).first) * shape(worker).second;
    for (const std::optional<array_set>& arrays : into)
        if (!arrays)
            return "cannot allocate " + std::to_string(needed / megabyte) + " Mb of memory; choose a smaller -m";
    // An empty failure means success, here and in the other functions that return one.
    return {};
}

// Gives every worker the same count and size of arrays, and refuses beforehand what the available
// memory cannot hold, with the largest -m that would fit. Tests whose workers need different
// shapes make their own estimate and call allocate_each.
failure allocate(team& workers, std::size_t count, std::size_t bytes_each, page_choice pages, worker_arrays& into)
{
    const std::uint64_t per_worker = count * bytes_each;
    const std::uint64_t needed = per_worker * workers.size();
    const std::uint64_t available = available_memory();
    // Zero is taken as an unknown amount: the estimate is skipped and only the allocation itself
    // can fail.
    if (available != 0 && needed > available) {
        // Each division rounds down, so the size proposed does not exceed what is there: 16000 Mb
        // for 4 workers with 3 arrays each gives 4000, then 1333 Mb.
        const std::string largest = std::to_string(available / workers.size() / count / megabyte);
        if (workers.size() == 1)
            return std::to_string(count) + " array(s) of " + std::to_string(bytes_each / megabyte) + " Mb need " +
                   std::to_string(needed / megabyte) + " Mb but only " + std::to_string(available / megabyte) +
                   " Mb of memory is available; -m can be at most " + largest + " here";
        return std::to_string(workers.size()) + " threads with " + std::to_string(count) + " array(s) of " +
               std::to_string(bytes_each / megabyte) + " Mb each need " + std::to_string(needed / megabyte) +
               " Mb but only " + std::to_string(available / megabyte) + " Mb of memory is available; with -t " +
               std::to_string(workers.size()) + ", -m can be at most " + largest + " here";
    }
    return allocate_each(
        workers,
        [count, bytes_each](std::size_t) {
            return std::pair{count, bytes_each};
        },
        pages, into);
}

// One printed figure: how to run it, how to check what it computed, how to turn a
// repeat's time into the figure.
struct figure {
    std::string label;
    std::string kernel;  // named when its check fails
    // The block, or one of the arrays, as the report shows it. The bytes moved in a pass can be
    // several times this, and are given to the meter and to the value function instead.
    std::uint64_t bytes;
    // Keeps the repeats' times and says how many rounds the figure takes part in and how many
    // passes a repeat makes.
    rate_meter meter;
    std::function<repeat_time(std::uint64_t passes)> run;
    // What was computed wrong, after the figure's last round; empty when all is right.
    std::function<std::string()> check;
    // Works on any one repeat's time, so that the best, the median and the worst all go through
    // the same conversion.
    std::function<double(duration time, std::uint64_t passes)> value;
    // Runs before each round; empty for most figures.
    std::function<void(std::uint64_t round, bool last)> before_round = {};
    // Test 8: the load workers' pause.
    std::optional<std::uint64_t> delay_ns = {};
    // The cache level or memory that held the data the figure moved or chased.
    std::optional<std::string> where = {};
};

// Round by round over all figures, so that every figure's repeats spread over the whole test.
failure measure_all(std::vector<figure>& figures, duration& checking)
{
    // Figures may want different numbers of rounds, so the loop runs to the largest and the others
    // drop out early. With 3 and 5 rounds, the first figure is measured in rounds 0 to 2 and
    // checked in round 2.
    std::uint64_t most_rounds = 0;
    for (const figure& line : figures)
        most_rounds = std::max(most_rounds, line.meter.round_count());
    for (std::uint64_t round = 0; round < most_rounds; ++round)
        for (figure& line : figures) {
            if (round >= line.meter.round_count())
                continue;
            const bool last = round + 1 == line.meter.round_count();
            if (line.before_round)
                line.before_round(round, last);
            line.meter.run_round(line.run);
            if (last) {
                // The check comes straight after the figure's last round because figures share
                // their arrays: the next figure's round would overwrite what is to be checked. Its
                // time is summed apart, for the report's check_time.
                const auto start = clock::now();
                const std::string wrong = line.check();
                checking += clock::now() - start;
                if (!wrong.empty())
                    return line.label + " (" + line.kernel + "): " + wrong;
            }
        }
    return {};
}

// Makes the conversion from time to Mb/s for a figure whose workers together move bytes_per_pass
// in a pass. 64 Mb a pass, 16 passes and 0.1 s give 1024 Mb / 0.1 s = 10240 Mb/s.
std::function<double(duration, std::uint64_t)> megabytes_per_second_of(std::uint64_t bytes_per_pass)
{
    return [bytes_per_pass](duration time, std::uint64_t passes) {
        // The floor of a nanosecond keeps a time of zero from dividing by zero.
        const double seconds = std::max(std::chrono::duration<double>(time).count(), 1e-9);
        return static_cast<double>(bytes_per_pass) * static_cast<double>(passes) / seconds / static_cast<double>(megabyte);
    };
}

// Doubles from 1 Kb while below the largest, then adds the largest itself: 5 Kb gives 1, 2, 4 and
// 5 Kb. The strict comparison keeps a largest of 4 Kb from being listed twice.
std::vector<std::size_t> block_sizes(std::size_t largest)
{
    std::vector<std::size_t> sizes;
    for (std::size_t size = kilobyte; size < largest; size *= 2)
        sizes.push_back(size);
    sizes.push_back(largest);
    return sizes;
}

std::string block_label(std::size_t size) { return "Block " + std::to_string(size / kilobyte) + " Kb"; }

// Whether every worker's array `index` holds only `value`, checked by the workers at once.
bool all_hold(team& workers, const worker_arrays& arrays, std::size_t index, std::size_t bytes, bool floating, double value)
{
    // One char per worker rather than vector<bool>, whose elements share bytes: workers writing
    // neighbouring bits at the same time would race.
    std::vector<char> right(workers.size());
    workers.run_each(
        [&](std::size_t worker) { right[worker] = holds_only(arrays[worker]->array(index), bytes, floating, value); });
    return std::all_of(right.begin(), right.end(), [](char each) { return each != 0; });
}

// The writing marks stream past the cache once their blocks are larger than all of it, the
// crossover measured on one core.
bool write_bypasses_cache(std::size_t block, const team& workers) { return block * workers.size() > last_level_cache(); }

// "64 repeats", or "2 to 64 repeats" where figures ran different numbers of them.
std::string repeats_text(const std::vector<figure>& figures)
{
    // Needs at least one figure, and figures already measured, since it counts the repeats done
    // and not those planned. The headers that contain this text are therefore built after
    // measure_all.
    std::uint64_t fewest = figures.front().meter.repeats_done();
    std::uint64_t most = fewest;
    for (const figure& line : figures) {
        fewest = std::min(fewest, line.meter.repeats_done());
        most = std::max(most, line.meter.repeats_done());
    }
    if (fewest == most)
        return std::to_string(most) + (most == 1 ? " repeat" : " repeats");
    return std::to_string(fewest) + " to " + std::to_string(most) + " repeats";
}

// What the figure builders need from run. All but the checking time are references to objects of
// run or its callers, so this must not be kept after run returns.
struct test_run {
    const test_entry& test;
    const run_options& options;
    const kernel_table& kernels;
    team& workers;
    const std::vector<data_cache>& caches;
    duration checking{};
};

// Where a figure's data of `bytes_per_thread` a worker lived: stores past the cache leave it in memory.
std::optional<std::string> where_held(const test_run& run, std::uint64_t bytes_per_thread, bool past_cache)
{
    // The number of workers goes along with the size because workers may share a cache, so that
    // what fits for one need not fit for all of them.
    return past_cache ? "memory" : where_data_lives(run.caches, bytes_per_thread, run.workers.size());
}

// Builds one figure per block size for the writing and reading marks. All sizes use the start of
// the same array, so a small block lies inside every larger one. A write is checked by the values
// left in the block, a read by the sum its kernel returns.
std::variant<std::vector<figure>, failure> mark_figures(test_run& run, worker_arrays& arrays)
{
    const test_entry& test = run.test;
    const std::size_t largest = run.options.megabytes * megabyte;
    if (failure wrong = allocate(run.workers, 1, largest, run.options.pages, arrays); !wrong.empty())
        return wrong;
    const bool writing = test.kind == test_kind::writing;
    // Writes start from zeros, so that a kernel that stores nothing leaves a mark.
    run.workers.run_each(
        [&](std::size_t worker) { fill(arrays[worker]->array(0), largest, test.floating, writing ? 0.0 : 1.0); });

    const element_kernels& element = test.floating ? run.kernels.floating : run.kernels.integer;
    // Must match the type that fill stores for the same flag, since the sum expected from a read
    // counts elements of this size.
    const std::size_t element_bytes = test.floating ? sizeof(double) : sizeof(std::uint32_t);
    team& workers = run.workers;
    std::vector<figure> figures;
    for (std::size_t size : block_sizes(largest)) {
        // Decided per block size, so one test can start with plain stores and go on with
        // non-temporal ones. Reads and kernel sets without non-temporal stores keep the plain
        // kernels.
        const bool bypass_cache = writing && run.kernels.non_temporal && write_bypasses_cache(size, workers);
        const write_kernel write = bypass_cache ? element.write_non_temporal : element.write;
        const std::string kernel_name = std::string(run.kernels.name) + (bypass_cache ? " non-temporal" : "") +
                                        (writing ? " write" : " read") + " kernel";
        figure line{block_label(size),
                    kernel_name,
                    size,
                    rate_meter(size, run.options.gigabytes),
                    {},
                    {},
                    megabytes_per_second_of(size * workers.size())};
        if (writing) {
            line.run = [&workers, write, &arrays, size](std::uint64_t passes) {
                return workers.timed([&](std::size_t worker) { write(arrays[worker]->array(0), size, passes); });
            };
            // The block is cleared before the last round, so that the check sees that round's stores.
            line.before_round = [&workers, &arrays, &test, size](std::uint64_t, bool last) {
                if (last)
                    workers.run_each([&](std::size_t worker) { fill(arrays[worker]->array(0), size, test.floating, 0.0); });
            };
            // The write kernels are expected to store 1 in every element. Only this figure's size
            // is checked, as the rest of the array belongs to the larger blocks.
            line.check = [&workers, &arrays, &test, size]() -> std::string {
                return all_hold(workers, arrays, 0, size, test.floating, 1.0) ? ""
                                                                              : "the block does not hold the values stored";
            };
        } else {
            // Shared, because std::function copies its callable and the run and the check must see
            // the same flags. A flag is never cleared, so a wrong sum in any repeat fails the
            // check after the last one.
            auto wrong_sum = std::make_shared<std::vector<char>>(workers.size());
            line.run = [&workers, &element, &arrays, size, element_bytes, wrong_sum](std::uint64_t passes) {
                // Every element holds 1, so the sum is the number of elements times the passes:
                // 4096 bytes of doubles are 512 elements, and 10 passes must give 5120. Whole
                // numbers of this size are exact in a double, so the comparison needs no
                // tolerance.
                const double expected = static_cast<double>(size / element_bytes) * static_cast<double>(passes);
                return workers.timed([&](std::size_t worker) {
                    if (element.read(arrays[worker]->array(0), size, passes) != expected)
                        (*wrong_sum)[worker] = 1;
                });
            };
            line.check = [wrong_sum]() -> std::string {
                return std::find(wrong_sum->begin(), wrong_sum->end(), 1) == wrong_sum->end()
                           ? ""
                           : "the sum of the values loaded is not the sum of the block";
            };
        }
        line.where = where_held(run, size, bypass_cache);
        figures.push_back(std::move(line));
    }
    return figures;
}

// Builds the Copy, Scale, Add and Triad figures over three arrays per worker. Each kernel writes a
// and reads b, c or both, so b and c keep their values throughout and the result expected in a is
// a constant.
std::variant<std::vector<figure>, failure> mem_figures(test_run& run, worker_arrays& arrays)
{
    const test_entry& test = run.test;
    const std::size_t bytes = run.options.megabytes * megabyte;
    if (failure wrong = allocate(run.workers, mem_arrays, bytes, run.options.pages, arrays); !wrong.empty())
        return wrong;
    // b = 1 and c = 3 make the four kernels leave four different values in a.
    run.workers.run_each([&](std::size_t worker) {
        fill(arrays[worker]->array(0), bytes, test.floating, 0.0);
        fill(arrays[worker]->array(1), bytes, test.floating, 1.0);
        fill(arrays[worker]->array(2), bytes, test.floating, 3.0);
    });

    const element_kernels& element = test.floating ? run.kernels.floating : run.kernels.integer;
    struct kernel_choice {
        const char* label;
        std::size_t streams;
        // A pointer to member, so that one row serves both the cached and the non-temporal table
        // of kernels.
        stream_kernel stream_kernels::*kernel;
        const char* formula;
        double leaves;
    };
    // Streams counts the arrays a kernel touches, the one written included. The last column is the
    // formula worked out with b = 1 and c = 3: 3b is 3, b + c is 4 and b + 3c is 1 + 9 = 10. The
    // rows are static because the checks refer to them after this function returns.
    static constexpr std::array<kernel_choice, 4> choices{{
        {"Copy", 2, &stream_kernels::copy, "b", 1},
        {"Scale", 2, &stream_kernels::scale, "3b", 3},
        {"Add", 3, &stream_kernels::add, "b + c", 4},
        {"Triad", 3, &stream_kernels::triad, "b + 3c", 10},
    }};

    team& workers = run.workers;
    // Kept by the figures, which are measured after this returns.
    const auto timed_passes = [&workers, &arrays, bytes](stream_kernel kernel, std::uint64_t passes) {
        return workers.timed([&](std::size_t worker) {
            const array_set& set = *arrays[worker];
            kernel(set.array(0), set.array(1), set.array(2), bytes, passes);
        });
    };
    std::vector<figure> figures;
    for (const kernel_choice& choice : choices) {
        // What one worker moves in a pass: with 64 Mb arrays, 128 Mb for Copy and 192 Mb for
        // Triad. The meter takes this as it is, the rate takes it times the workers.
        const std::size_t working_set = choice.streams * bytes;
        // Lets the choice below time a single pass of this kernel either way. It is used only
        // while this figure is built, so it may refer to the loop's variables.
        const auto one_pass = [&](bool past_cache) {
            return timed_passes((past_cache ? element.non_temporal : element.cached).*choice.kernel, 1).time;
        };
        // Without non-temporal kernels the first condition ends the test, and no trial pass is
        // run. The arrays must be filled by now, as a trial runs the real kernels on them.
        const bool bypass_cache =
            run.kernels.non_temporal &&
            mem_streams_past_cache(static_cast<std::uint64_t>(working_set) * workers.size(), last_level_cache(), one_pass);
        const stream_kernel kernel = (bypass_cache ? element.non_temporal : element.cached).*choice.kernel;
        const std::string name = std::string(run.kernels.name) + (bypass_cache ? " non-temporal" : "") + " kernel";
        figure line{choice.label,
                    name,
                    bytes,
                    rate_meter(working_set, run.options.gigabytes),
                    [timed_passes, kernel](std::uint64_t passes) { return timed_passes(kernel, passes); },
                    [&workers, &arrays, &test, bytes, &choice]() -> std::string {
                        return all_hold(workers, arrays, 0, bytes, test.floating, choice.leaves)
                                   ? ""
                                   : std::string("the array written does not hold a = ") + choice.formula;
                    },
                    megabytes_per_second_of(working_set * workers.size())};
        line.where = where_held(run, working_set, bypass_cache);
        figures.push_back(std::move(line));
    }
    return figures;
}

// Builds one pointer chase per block size. Only worker 0's array is linked and chased, and the
// pace is a single variable, so the test relies on a team of one worker, which is what the suite
// sets for it.
std::variant<std::vector<figure>, failure> latency_figures(test_run& run, worker_arrays& arrays)
{
    const std::size_t largest = run.options.megabytes * megabyte;
    if (failure wrong = allocate(run.workers, 1, largest, run.options.pages, arrays); !wrong.empty())
        return wrong;
    void* block = arrays[0]->array(0);
    team& workers = run.workers;
    std::vector<figure> figures;
    for (std::size_t size : block_sizes(largest)) {
        const std::uint64_t lines = size / cache_line;
        struct chain {
            const void* start = nullptr;
            bool broken = false;
        };
        // Written by before_round (start) and run (broken), and read by check. The three closures
        // share it, as each is copied into a std::function of its own.
        auto state = std::make_shared<chain>();
        figure line{
            block_label(size),
            "pointer chase",
            size,
            rate_meter(size, run.options.gigabytes),
            [&workers, state, lines](std::uint64_t passes) {
                chase_pace pace{};
                // A pass is one trip around the cycle, so the loads asked for are passes times
                // lines. The start must have been set by before_round, which measure_all calls
                // ahead of each round.
                workers.run_each([&](std::size_t) { pace = chase_in_samples(state->start, passes * lines, {}); });
                // Whole trips around a cycle end where they began: 16 lines chased for 3 passes
                // are 48 loads and 3 trips. Another end means that the links or the count of loads
                // were wrong, and the flag then stays set.
                state->broken |= pace.end != state->start;
                return repeat_time{time_at_best_pace(pace, passes * lines)};
            },
            [state]() -> std::string { return state->broken ? "the chain of loads did not close on its start" : ""; },
            [lines](duration time, std::uint64_t passes) {
                // The time is divided by the loads made, not by the bytes: 4800 ns for 48 loads
                // give 100 ns a load.
                return std::chrono::duration<double, std::nano>(time).count() / static_cast<double>(passes * lines);
            }};
        // The other blocks' rounds overwrite this one's chain: it is linked again, in a new
        // random order, before each of its rounds.
        line.before_round = [block, size, state](std::uint64_t round, bool) {
            // Also runs before the first round, when the array holds no links yet. The third
            // argument grows with the round, which gives each round another order.
            state->start = link_random_cycle(block, size, size + round);
        };
        line.where = where_data_lives(run.caches, size, 1);
        figures.push_back(std::move(line));
    }
    return figures;
}

std::string loaded_latency_header(const test_entry& test, const kernel_table& kernels, const run_options& options,
                                  const std::vector<figure>& figures)
{
    // Worker 0 chases and loads nothing, so it is not counted among the load threads.
    const std::size_t loaders = options.threads - 1;
    const mix& load = mixes.at(options.load_mix);
    const std::string doing = load.writes == 0 ? "reads only"
                              : load.reads == 0
                                  ? "writes only"
                                  : std::to_string(load.reads) + " reads to " + std::to_string(load.writes) + " write";
    return std::string(test.name) + " over a random cycle of " + std::to_string(cache_line) + "-byte lines in a " +
           std::to_string(options.megabytes) + " Mb block while " + std::to_string(loaders) +
           (loaders > 1 ? " threads load" : " thread loads") + " memory with " + doing + ", " + kernels.name +
           " kernels over arrays of the same size, pausing after each " + std::to_string(load_chunk / kilobyte) + " Kb, " +
           shortest_text(options.gigabytes) + " Gb of lines per step, best of " + repeats_text(figures) +
           ", ns per load and Mb/s of the load, Mb = " + std::to_string(megabyte) + " bytes";
}

// Needs a set of at least four arrays. The first is a, the one the mixes store to and the checks
// look at.
mix_arrays_of mix_arrays_in(const array_set& set) { return {set.array(0), set.array(1), set.array(2), set.array(3)}; }

// Whether the load workers' a holds what `load` leaves there.
bool load_holds(team& workers, const worker_arrays& arrays, std::size_t bytes, const mix& load)
{
    // Starts at 1 for worker 0, which holds the chased block and no mix arrays: it is skipped
    // below and must not fail the result.
    std::vector<char> right(workers.size(), 1);
    workers.run_each([&](std::size_t worker) {
        if (worker > 0)
            right[worker] = holds_only(arrays[worker]->array(0), bytes, true, mix_leaves(load));
    });
    return std::all_of(right.begin(), right.end(), [](char each) { return each != 0; });
}

// Streams that each chunk of a mix's arrays in turn, so that one stream's line is never far from another's.
constexpr std::size_t mix_chunk = 64 * kilobyte;

// Builds a figure per mix with plain stores and, for the mixes that write, a second one with
// non-temporal stores. Both the sums loaded and the array stored are checked, so neither half of a
// mix can go missing unnoticed.
std::variant<std::vector<figure>, failure> mix_figures(test_run& run, worker_arrays& arrays)
{
    const std::size_t bytes = run.options.megabytes * megabyte;
    if (failure wrong = allocate(run.workers, mix_arrays, bytes, run.options.pages, arrays); !wrong.empty())
        return wrong;
    team& workers = run.workers;
    workers.run_each([&](std::size_t worker) { fill_for_mix(mix_arrays_in(*arrays[worker]), bytes); });
    const element_kernels& element = run.kernels.floating;
    std::vector<figure> figures;
    for (const mix& chosen : mixes)
        for (const bool non_temporal : {false, true}) {
            // A mix that only reads has no stores to send past the cache, so an NT line would
            // repeat the plain one.
            if (non_temporal && chosen.writes == 0)
                continue;
            // Each stream of the mix covers a whole array: 3 reads and 1 write over 64 Mb arrays
            // move 256 Mb a pass.
            const std::size_t pass_bytes = (chosen.reads + chosen.writes) * bytes;
            auto wrong_sum = std::make_shared<std::vector<char>>(workers.size());
            figure line{std::string(chosen.label) + (non_temporal ? " NT" : ""),
                        std::string(run.kernels.name) + (non_temporal ? " non-temporal" : "") + " kernels",
                        bytes,
                        rate_meter(pass_bytes, run.options.gigabytes),
                        [&workers, &arrays, &element, &chosen, non_temporal, bytes, wrong_sum](std::uint64_t passes) {
                            return workers.timed([&](std::size_t worker) {
                                const mix_arrays_of set = mix_arrays_in(*arrays[worker]);
                                double sum = 0;
                                for (std::uint64_t pass = 0; pass < passes; ++pass)
                                    sum += mix_pass(chosen, non_temporal, element, set, bytes, mix_chunk, nullptr);
                                // The sums are taken inside the timed part and compared once per
                                // repeat. A pass is expected to add the same amount each time, so
                                // the total is that amount times the passes.
                                if (sum != static_cast<double>(passes) * mix_sum_per_pass(chosen, bytes))
                                    (*wrong_sum)[worker] = 1;
                            });
                        },
                        [&workers, &arrays, &chosen, bytes, wrong_sum]() -> std::string {
                            if (std::find(wrong_sum->begin(), wrong_sum->end(), 1) != wrong_sum->end())
                                return "the sum of the values loaded is not the sum of the arrays";
                            // A mix without writes stores nothing in a, so its sum alone decides.
                            return chosen.writes == 0 || all_hold(workers, arrays, 0, bytes, true, mix_leaves(chosen))
                                       ? ""
                                       : "the array written does not hold what the mix stores";
                        },
                        megabytes_per_second_of(pass_bytes * workers.size())};
            // a is cleared before the last round, so that the check sees that round's stores.
            if (chosen.writes > 0)
                line.before_round = [&workers, &arrays, bytes](std::uint64_t, bool last) {
                    if (last)
                        workers.run_each([&](std::size_t worker) { fill(arrays[worker]->array(0), bytes, true, 0.0); });
                };
            // The NT lines are listed for every kernel set, but the data is put down as held in
            // memory only where the set really has non-temporal stores. Otherwise the caches
            // decide, by the bytes of all streams.
            line.where = where_held(run, pass_bytes, non_temporal && run.kernels.non_temporal && chosen.writes > 0);
            figures.push_back(std::move(line));
        }
    return figures;
}

// Worker 0 chases through one block while the others load memory with the mix of --mix, one
// step per pause of theirs, and a last step with no load.
std::variant<std::vector<figure>, failure> loaded_latency_figures(test_run& run, worker_arrays& arrays)
{
    team& workers = run.workers;
    const std::size_t block_bytes = run.options.megabytes * megabyte;
    // As large as the block each: where every core had a last-level cache of its own (under a
    // hypervisor that describes one shared cache), arrays shared out among the workers stayed in them.
    const std::size_t load_bytes = block_bytes;
    // The chaser needs one block and each load worker mix_arrays of them: with -t 4 and -m 64 that
    // is 64 Mb plus 3 * mix_arrays * 64 Mb. The shapes differ between workers, so allocate and its
    // estimate do not fit here.
    const std::uint64_t needed = block_bytes + (workers.size() - 1) * mix_arrays * static_cast<std::uint64_t>(load_bytes);
    const std::uint64_t available = available_memory();
    if (available != 0 && needed > available)
        return "a block of " + std::to_string(block_bytes / megabyte) + " Mb and " + std::to_string(workers.size() - 1) +
               " load threads with " + std::to_string(mix_arrays) + " arrays of " + std::to_string(load_bytes / megabyte) +
               " Mb each need " + std::to_string(needed / megabyte) + " Mb but only " +
               std::to_string(available / megabyte) + " Mb of memory is available; choose a smaller -m or -t";
    if (failure wrong = allocate_each(
            workers,
            [&](std::size_t worker) {
                return worker == 0 ? std::pair{std::size_t{1}, block_bytes} : std::pair{mix_arrays, load_bytes};
            },
            run.options.pages, arrays);
        !wrong.empty())
        return wrong;
    workers.run_each([&](std::size_t worker) {
        if (worker > 0)
            fill_for_mix(mix_arrays_in(*arrays[worker]), load_bytes);
    });
    // Linked once for all steps, unlike in the latency test: nothing else writes to this block, as
    // the load workers only touch their own arrays.
    const void* start = link_random_cycle(arrays[0]->array(0), block_bytes, block_bytes);
    const std::uint64_t lines = block_bytes / cache_line;
    const mix& load = mixes.at(run.options.load_mix);
    const element_kernels& element = run.kernels.floating;

    struct step_state {
        // One record per worker, worker 0 included, so that a worker's number is also its index.
        // The atomic flag cannot be copied, so the whole state is built in place behind a shared
        // pointer.
        explicit step_state(std::size_t workers) : records(workers) {}
        std::atomic<bool> stop{false};
        std::vector<load_record> records;
        bool broken = false;
        bool wrong_sum = false;
    };
    std::vector<figure> figures;
    std::vector<std::optional<std::uint64_t>> steps(load_delays_ns.begin(), load_delays_ns.end());
    // No value stands for the step without load. It is kept apart from a delay of 0 ns, which
    // would be load without a pause.
    steps.push_back(std::nullopt);
    for (const std::optional<std::uint64_t> delay : steps) {
        auto state = std::make_shared<step_state>(workers.size());
        figure line{delay ? "Delay " + std::to_string(*delay) + " ns" : "No load",
                    std::string(run.kernels.name) + " load kernels",
                    block_bytes,
                    rate_meter(block_bytes, run.options.gigabytes),
                    [&workers, &arrays, &load, &element, state, start, lines, load_bytes, delay](std::uint64_t passes) {
                        // Reset for each repeat, because the chaser left it set at the end of the
                        // one before and the load workers would stop at once. Relaxed order is
                        // enough for a flag that only says stop and hands over no data.
                        state->stop.store(false, std::memory_order_relaxed);
                        chase_pace pace{};
                        workers.run_each([&](std::size_t worker) {
                            if (worker == 0) {
                                // Skips the unused record of worker 0. The step without load
                                // passes an empty span, so that no load is counted.
                                const std::span<const load_record> loaders(state->records);
                                pace = chase_in_samples(start, passes * lines,
                                                        delay ? loaders.subspan(1) : loaders.first(0));
                                // Ends the load workers, which run until they see it. Without it
                                // run_each would wait for them forever.
                                state->stop.store(true, std::memory_order_relaxed);
                                state->broken |= pace.end != start;
                            } else if (delay)
                                load_until_stopped(state->stop, load, element, mix_arrays_in(*arrays[worker]), load_bytes,
                                                   std::chrono::nanoseconds(*delay), state->records[worker]);
                        });
                        // Read after run_each, when the load workers have finished with their
                        // records. The step without load leaves the loop at once.
                        for (std::size_t worker = 1; worker < state->records.size() && delay; ++worker)
                            state->wrong_sum |= state->records[worker].wrong_sum;
                        // The chase alone is timed, as if every sample had gone at its fastest's pace:
                        // its one worker has no spread.
                        const double sample_seconds = std::chrono::duration<double>(pace.sample_time).count();
                        // Stays empty on the step without load, so the report can tell no load
                        // from a load of zero. Otherwise it is the load's bytes over the time of
                        // the samples: 512 Mb in 0.05 s are 10240 Mb/s.
                        std::optional<double> moved;
                        if (delay)
                            moved = static_cast<double>(pace.load_bytes) / megabyte / std::max(sample_seconds, 1e-9);
                        return repeat_time{time_at_best_pace(pace, passes * lines), 1, moved};
                    },
                    [&workers, &arrays, &load, state, load_bytes, delay]() -> std::string {
                        if (state->broken)
                            return "the chain of loads did not close on its start";
                        if (state->wrong_sum)
                            return "the sum of the values the load read is not the sum of its arrays";
                        // The step without load has written nothing to the load arrays, so only
                        // its chain is checked.
                        return !delay || load_holds(workers, arrays, load_bytes, load)
                                   ? ""
                                   : "the load's array does not hold what it stores";
                    },
                    [lines](duration time, std::uint64_t passes) {
                        return std::chrono::duration<double, std::nano>(time).count() / static_cast<double>(passes * lines);
                    }};
        line.delay_ns = delay;
        if (delay) {
            // Clears what earlier rounds and the other steps stored in a, so that the check after
            // the last round sees that round's stores. Worker 0 is left out because its array
            // holds the chain.
            line.before_round = [&workers, &arrays, load_bytes](std::uint64_t, bool last) {
                if (last)
                    workers.run_each([&](std::size_t worker) {
                        if (worker > 0)
                            fill(arrays[worker]->array(0), load_bytes, true, 0.0);
                    });
            };
        }
        // A count of one, as a single worker chases this block, however many load memory.
        line.where = where_data_lives(run.caches, block_bytes, 1);
        figures.push_back(std::move(line));
    }
    return figures;
}

// Every pair of the first -t CPUs of `usable`, shown in the order of their numbers.
std::variant<report, failure> core_to_core_run(const test_entry& test, const run_options& options,
                                               const std::vector<int>& usable)
{
    const auto started = clock::now();
    // The minimum keeps the copy inside the list. A list that comes out too short is reported just
    // below.
    std::vector<int> cpus(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(std::min(usable.size(), options.threads)));
    if (cpus.size() != options.threads)
        return "only " + std::to_string(cpus.size()) + " CPUs are usable, not " + std::to_string(options.threads);
    if (cpus.size() < 2)
        return "a line passes between two CPUs at least, not " + std::to_string(cpus.size());
    // Sorted only after the cut, so that the order of usable decides which CPUs take part: 0, 8,
    // 1, 9 with -t 3 takes 0, 8 and 1, shown as 0, 1, 8.
    std::sort(cpus.begin(), cpus.end());
    const std::uint64_t trips = round_trips_per_pair(cpus.size());
    auto measured = measure_pairs(cpus, trips);
    if (auto* wrong = std::get_if<std::string>(&measured))
        return *wrong;
    report found;
    found.test = options.test;
    found.name = test.name;
    found.kernels = "scalar";
    found.threads = cpus.size();
    found.gigabytes = options.gigabytes;
    found.megabytes = options.megabytes;
    found.unit = nanoseconds;
    found.cpu = cpu_model();
    found.pairs = std::move(std::get<std::vector<cpu_pair>>(measured));
    found.round_trips = trips;
    found.header = std::string(test.name) + " latency between each pair of " + std::to_string(cpus.size()) +
                   " CPUs, one " + std::to_string(cache_line) +
                   "-byte line passed back and forth by compare-and-swap between two pinned threads, " +
                   std::to_string(trips) + " round trips per pair in " + std::to_string(round_trip_samples) +
                   " samples, the fastest but the first kept, ns per round trip";
    found.run_time = clock::now() - started;
    return found;
}

// `usable`: the CPU order taken before any test ran.
std::variant<report, failure> run(const test_entry& test, const run_options& options, const kernel_table& kernels,
                                  const std::vector<int>& usable)
{
    if (test.kind == test_kind::core_to_core)
        return core_to_core_run(test, options, usable);
    const auto started = clock::now();
    std::vector<int> cpus;
    // One thread leaves the list empty, so no CPU is named to the team.
    if (options.threads > 1)
        cpus.assign(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(std::min(usable.size(), options.threads)));
    auto started_team = team::start(cpus);
    if (auto* wrong = std::get_if<failure>(&started_team))
        return *wrong;
    team& workers = *std::get<std::unique_ptr<team>>(started_team);
    // Compared before anything is allocated, because figures for fewer threads than asked would
    // carry the wrong label.
    if (workers.size() != options.threads)
        return "only " + std::to_string(workers.size()) + " CPUs are usable, not " + std::to_string(options.threads);

    const std::vector<data_cache> caches = data_caches();
    test_run context{test, options, kernels, workers, caches};
    // Declared before the figures, whose closures refer to it, and so destroyed after them. The
    // builders fill it, and it must not be resized afterwards.
    worker_arrays arrays;
    auto made = test.kind == test_kind::mem              ? mem_figures(context, arrays)
                : test.kind == test_kind::latency        ? latency_figures(context, arrays)
                : test.kind == test_kind::mix            ? mix_figures(context, arrays)
                : test.kind == test_kind::loaded_latency ? loaded_latency_figures(context, arrays)
                                                         : mark_figures(context, arrays);
    if (auto* wrong = std::get_if<failure>(&made))
        return *wrong;
    std::vector<figure>& figures = std::get<std::vector<figure>>(made);
    if (failure wrong = measure_all(figures, context.checking); !wrong.empty())
        return std::string(test.name) + ", " + wrong;
    std::vector<memory_range> ranges;
    // Each slot has a value here: a builder returns figures only once every worker's allocation
    // has succeeded. The ranges are read while the arrays are still mapped.
    for (const std::optional<array_set>& set : arrays)
        ranges.push_back({set->start(), set->mapped_bytes()});

    report found;
    found.test = options.test;
    found.name = test.name;
    // The pointer chase uses no kernel set, so the one chosen is not named for it.
    found.kernels = test.kind == test_kind::latency ? "scalar" : kernels.name;
    found.threads = workers.size();
    found.gigabytes = options.gigabytes;
    found.megabytes = options.megabytes;
    const bool loaded = test.kind == test_kind::loaded_latency;
    found.unit = test.kind == test_kind::latency || loaded ? nanoseconds : megabytes_per_second;
    found.load_columns = loaded;
    found.cpu = cpu_model();
    found.check_time = context.checking;
    if (test.kind == test_kind::latency)
        found.header = std::string(test.name) + " over random cycles of " + std::to_string(cache_line) +
                       "-byte lines, each block chased for " + shortest_text(options.gigabytes) + " Gb at " +
                       std::to_string(cache_line) + " bytes a load, best of " + repeats_text(figures) +
                       ", ns per load, Kb = " + std::to_string(kilobyte) + " bytes";
    else if (loaded)
        found.header = loaded_latency_header(test, kernels, options, figures);
    else if (test.kind == test_kind::mix)
        found.header =
            header(test, kernels, options, "mix", repeats_text(figures)) + ", reads to writes, NT stores past the cache";
    else
        found.header =
            header(test, kernels, options, test.kind == test_kind::mem ? "kernel" : "block", repeats_text(figures));
    if (options.suite && !options.megabytes_given)
        found.header += suite_megabytes_note(options.megabytes, last_level_cache());
    found.pages = pages_of(ranges);
    found.pages_asked = options.pages_given ? std::optional(options.pages) : std::nullopt;
    // The share is a whole number rounded down, so 2 of 3 equal parts show as 66 %. Zero bytes are
    // caught first, as they would divide by zero.
    if (options.pages_given)
        found.header += ", " + std::string(options.pages == page_choice::small ? "4 Kb" : "2 Mb") +
                        " pages asked for, " +
                        std::to_string(found.pages->bytes == 0 ? 0 : found.pages->huge_bytes * 100 / found.pages->bytes) +
                        " % of the arrays on huge pages";
    double printed_sum = 0;
    for (const figure& line : figures) {
        const spread times = line.meter.times();
        const std::uint64_t passes = line.meter.passes_per_repeat();
        // The fastest time gives the best figure in either unit: the highest Mb/s or the lowest
        // ns. For rates the worst is thus the smallest number, and for latencies the largest.
        found.lines.push_back({line.label, line.bytes, line.value(times.fastest, passes), line.value(times.median, passes),
                               line.value(times.slowest, passes), line.meter.repeats_done(), times.worker_spread,
                               line.delay_ns, times.load, line.where});
        // Stops at the shorter of the two lists, so a time is stored only with a CPU to go with
        // it. Either list may be empty, and the line then has no workers.
        for (std::size_t worker = 0; worker < times.worker_times.size() && worker < workers.cpus().size(); ++worker)
            found.lines.back().workers.emplace_back(workers.cpus()[worker], times.worker_times[worker]);
        // Sums the rounded figures, so that a reader who averages the printed lines gets the
        // printed average: 1.004 counts as 1.00.
        printed_sum += printed_value(found.lines.back().best);
    }
    if (test.kind == test_kind::mem)
        found.average = printed_sum / static_cast<double>(figures.size());
    found.run_time = clock::now() - started;
    return found;
}

// Builds the JSON description of the machine and adds what only the run knows: the memory's
// description, the version, the kernels and the date. A description not given is written as null,
// so the member is there in either case.
nlohmann::ordered_json system_member(const run_options& options, const kernel_table& kernels,
                                     std::chrono::system_clock::time_point date)
{
    nlohmann::ordered_json system = describe_system("/");
    system["memory"]["description"] = options.memory ? nlohmann::ordered_json(*options.memory) : nullptr;
    system["korvanis"] = {{"version", KORVANIS_VERSION}, {"kernels", kernels.name}};
    system["date"] = utc_date(date);
    return system;
}

}  // namespace

// Returns 0 on success, 1 when a test fails or the output cannot be sent, and 2 when the pages
// asked for are unavailable. Reports are collected first and written at the end, so one failed
// test of a suite leaves standard output empty.
int run_test(const run_options& options, const kernel_table& kernels, checked_output& out, std::ostream& err)
{
    // As a kernel set the processor cannot run: pages the system does not give are a usage error.
    if (options.pages_given)
        if (const std::string why = pages_unavailable(options.pages); !why.empty()) {
            err << "korvanis: " << why << '\n';
            return 2;
        }
    // Both before any test: a team binds the calling thread, which narrows what the system shows.
    const std::vector<int> usable = usable_cpus();
    // Gathered only for JSON, since the text reports do not use it.
    const nlohmann::ordered_json system =
        options.json ? system_member(options, kernels, std::chrono::system_clock::now()) : nullptr;
    std::vector<report> found;
    const std::vector<int> numbers =
        options.suite ? std::vector<int>(suite_tests.begin(), suite_tests.end()) : std::vector<int>{options.test};
    for (const int number : numbers) {
        // A copy for each test, so that what the suite changes for one does not carry over to the
        // next.
        run_options one = options;
        one.test = number;
        // Within the suite the pointer chase runs on one thread whatever -t says, and with its own
        // amount of data unless one was given. Run alone, the test keeps the options as they are.
        if (options.suite && number == latency_test) {
            one.threads = 1;
            if (!options.gigabytes_given)
                one.gigabytes = latency_gigabytes;
        }
        // Between every pair of CPUs the process may use; one CPU has no pair.
        if (options.suite && number == core_to_core_test) {
            // The suite goes on without this test, and its document has no entry for it. Run
            // alone, the same test fails with a message instead.
            if (usable.size() < 2)
                continue;
            one.threads = usable.size();
        }
        // The catalogue counts from 0 and the tests from first_test. A number outside the table
        // makes at() throw rather than read past the end.
        const test_entry& test = catalogue.at(static_cast<std::size_t>(number - first_test));
        std::variant<report, failure> outcome = run(test, one, kernels, usable);
        if (const auto* wrong = std::get_if<failure>(&outcome)) {
            // The suite adds the test's number, as the options alone do not tell which one failed.
            // The tests after it are not run.
            err << "korvanis: " << (options.suite ? "test " + std::to_string(number) + ": " : "") << *wrong << '\n';
            return 1;
        }
        found.push_back(std::move(std::get<report>(outcome)));
    }
    // Nothing reaches standard output before every check has passed.
    if (!options.json)
        for (const report& each : found)
            out << text_report(each);
    else if (!options.suite)
        out << json_report(found.front(), system);
    else
        out << json_suite(found, system,
                          {{"gigabytes", options.gigabytes},
                           {"megabytes", options.megabytes},
                           {"threads", options.threads},
                           {"latency_threads", 1}});
    // Output that could not be sent counts as a failure, even though every test passed.
    return out.send() ? 0 : 1;
}

}  // namespace korvanis
