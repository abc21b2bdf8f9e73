#include "options.h"

#include "measure.h"
#include "output.h"
#include "result_line.h"
#include "units.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace korvanis {
namespace {

template <class Number>
bool parse_whole(std::string_view text, Number& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

std::string test_range() { return std::to_string(first_test) + " to " + std::to_string(last_test) + ", or all"; }

std::string quoted(std::string_view text) { return "'" + escaped(text) + "'"; }

// 0 stands for the suite.
std::variant<int, usage_error> parse_test(std::string_view text)
{
    if (text == "all")
        return 0;
    int test = 0;
    if (!parse_whole(text, test) || test < first_test || test > last_test)
        return usage_error{"-b " + quoted(text) + " is not a test number; expected a whole number from " + test_range()};
    return test;
}

std::variant<double, usage_error> parse_gigabytes(std::string_view text)
{
    double gigabytes = 0;
    if (!parse_whole(text, gigabytes) || !std::isfinite(gigabytes) || gigabytes <= 0 || gigabytes > max_gigabytes)
        return usage_error{"-g " + quoted(text) +
                           " is not a valid amount; expected gigabytes per pass, a number greater than 0 and at most " +
                           shortest_text(max_gigabytes)};
    return gigabytes;
}

std::variant<std::uint64_t, usage_error> parse_megabytes(std::string_view text)
{
    std::uint64_t megabytes = 0;
    if (!parse_whole(text, megabytes) || megabytes < 1 || megabytes > max_megabytes)
        return usage_error{"-m " + quoted(text) +
                           " is not a valid size; expected megabytes per array, a whole number from 1 to " +
                           std::to_string(max_megabytes)};
    return megabytes;
}

std::variant<std::size_t, usage_error> parse_threads(std::string_view text, std::size_t usable_cpus)
{
    std::size_t threads = 0;
    if (!parse_whole(text, threads) || threads > usable_cpus)
        return usage_error{"-t " + quoted(text) + " is not a thread count; expected a whole number from 0 to " +
                           std::to_string(usable_cpus) + ", the CPUs this process may run on (0: all of them)"};
    return threads == 0 ? usable_cpus : threads;
}

template <class Value, class Parsed>
bool take(Parsed parsed, Value& into, usage_error& error)
{
    if (auto* failure = std::get_if<usage_error>(&parsed)) {
        error = *failure;
        return false;
    }
    into = std::get<Value>(parsed);
    return true;
}

}  // namespace

parse_result parse_options(int argc, const char* const* argv, std::size_t usable_cpus)
{
    run_options options;
    bool test_given = false;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "-h" || argument == "--help")
            return info_request{usage_text()};
        if (argument == "--version")
            return info_request{std::string("korvanis ") + KORVANIS_VERSION + "\n"};
        if (argument == "--json") {
            options.json = true;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-' ||
            std::string_view("bgmt").find(argument[1]) == std::string_view::npos)
            return usage_error{"unknown argument " + quoted(argument) +
                               "; expected -b, -g, -m, -t, --json, -h, --help or --version"};

        const char letter = argument[1];
        std::string_view value = argument.substr(2);
        if (value.empty()) {
            if (index + 1 == argc)
                return usage_error{std::string("-") + letter + " needs a value; see korvanis --help"};
            value = argv[++index];
        }

        usage_error error;
        bool good = false;
        switch (letter) {
        case 'b':
            good = take(parse_test(value), options.test, error);
            options.suite = good && options.test == 0;
            test_given = good;
            break;
        case 'g':
            good = take(parse_gigabytes(value), options.gigabytes, error);
            break;
        case 'm':
            good = take(parse_megabytes(value), options.megabytes, error);
            break;
        default:
            good = take(parse_threads(value, usable_cpus), options.threads, error);
            break;
        }
        if (!good)
            return error;
    }
    if (!test_given)
        return usage_error{"no test chosen; give -b with a test number from " + test_range()};
    if (!options.suite && options.test == latency_test && options.threads > 1)
        return usage_error{"-t " + std::to_string(options.threads) + " does not apply to test " +
                           std::to_string(latency_test) + ", which times one chain of loads; expected -t 1"};
    return options;
}

std::string usage_text()
{
    return "Usage: korvanis -bN [-gN] [-mN] [-tN] [--json]\n"
           "       korvanis -h | --help | --version\n"
           "\n"
           "A memory benchmark, on one core or on many. Each value may be glued to its\n"
           "letter (-b3) or given as the next argument (-b 3).\n"
           "\n"
           "  -b N    test to run, " +
           test_range() +
           " (required)\n"
           "  -g N    gigabytes moved per pass, a number greater than 0 and at most " +
           shortest_text(max_gigabytes) +
           ",\n"
           "          fractions allowed (default " +
           shortest_text(default_gigabytes) +
           "): each block size of a mark test,\n"
           "          and each kernel of a mem test, runs until this much data has been\n"
           "          read and written, by each thread\n"
           "  -m N    megabytes per array, a whole number from 1 to " +
           std::to_string(max_megabytes) + " (default " + std::to_string(default_megabytes) +
           "):\n"
           "          the largest block of a mark or latency test, the size of each array\n"
           "          of a mem test; each thread has arrays of its own of this size\n"
           "  -t N    worker threads, from 1 to the CPUs this process may run on, 0 for\n"
           "          all of them (default 1); each is bound to a CPU of its own, one per\n"
           "          physical core before any second thread of a core\n"
           "  --json  one JSON document on standard output in place of the text, with\n"
           "          a description of the system (processor, caches, memory, kernel)\n"
           "\n"
           "Tests:\n"
           "  1  INTmark (writing)    integer stores over blocks of 1 Kb doubling up to -m\n"
           "  2  INTmark (reading)    integer loads over the same blocks\n"
           "  3  INTmem               Copy, Scale, Add, Triad on 32-bit integer arrays\n"
           "  4  FLOATmark (writing)  floating-point stores over the same blocks\n"
           "  5  FLOATmark (reading)  floating-point loads over the same blocks\n"
           "  6  FLOATmem             Copy, Scale, Add, Triad on double arrays\n"
           "  7  Load latency         dependent loads in random order over the cache\n"
           "                          lines of the same blocks, one thread only\n"
           "  all                     tests 1 to " +
           std::to_string(last_suite_test) + " in turn in one run, test " + std::to_string(latency_test) +
           " on one\n"
           "                          thread; with --json one document holding each\n"
           "                          test's document and the system's description\n"
           "\n"
           "Units: " +
           units_text() +
           "; figures are\n"
           "in Mb/s, or in ns per load for test 7. Every byte read and every byte written\n"
           "counts once: Copy and Scale count 2 arrays per pass, Add and Triad 3 (Add:\n"
           "a = b + c, Triad: a = b + 3c); with threads, the bytes of all of them are\n"
           "summed. The write-allocate traffic of ordinary stores is not counted. A load\n"
           "of test 7 counts its 64-byte line against -g.\n"
           "\n"
           "Each figure is the best of " +
           std::to_string(timed_repeats) +
           " timed repeats, which share the -g data equally.\n"
           "The repeats come in " +
           std::to_string(rounds) +
           " rounds, each after one untimed warm-up pass, and the\n"
           "rounds of a test's figures take turns, so that a passing disturbance spoils\n"
           "few of any figure's repeats. Times come from the monotonic clock; with\n"
           "threads, a repeat runs from their common start to the end of the last. The\n"
           "mem tests' AVERAGE line is the mean of the four kernels' printed figures.\n"
           "After each figure korvanis checks what its kernel computed.\n"
           "\n"
           "Kernels use AVX2 when the processor has it, SSE2 otherwise; setting\n"
           "KORVANIS_KERNELS=sse2 in the environment forces SSE2. Mem kernels store\n"
           "past the cache (non-temporal stores) once their arrays fill more than half\n"
           "of the last-level cache.\n"
           "\n"
           "Results go to standard output, diagnostics to standard error.\n"
           "Exit status: 0 success, 1 run-time failure (such as too little memory, a\n"
           "thread that cannot be bound to its CPU, a wrong result, or results that\n"
           "cannot be written), 2 usage error.\n";
}

}  // namespace korvanis
