/*
 * Turns the command line into settings for a run, a text to print, or a usage error, and holds the
 * help text. parse_options first walks the arguments, where small parsers return a value or an
 * error and take() stores whichever it was. Checks that join several options, and defaults that
 * depend on the chosen test or the machine, wait until the walk is over, because options may come
 * in any order. The first fault found ends the parse. The size rule in memory_megabytes serves the
 * defaults, the error texts and the help alike.
 */
#include "options.h"

#include "measure.h"
#include "mix.h"
#include "output.h"
#include "result_line.h"
#include "units.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace korvanis {
namespace {

// The whole text has to be the number: "12x" stops at the x and fails, and so do an empty text, a
// leading space or plus sign, and a number too large for the type. `value` may have been written
// even when this returns false, as with "12x", so callers use it on success alone.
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
    // std::from_chars reads "inf" and "nan" as valid doubles. A NaN is neither below nor above a
    // bound, so the two comparisons alone would let it through; isfinite is what stops it.
    if (!parse_whole(text, gigabytes) || !std::isfinite(gigabytes) || gigabytes <= 0 || gigabytes > max_gigabytes)
        return usage_error{"-g " + quoted(text) +
                           " is not a valid amount; expected gigabytes per pass, a number greater than 0 and at most " +
                           shortest_text(max_gigabytes)};
    return gigabytes;
}

std::variant<std::uint64_t, usage_error> parse_megabytes(std::string_view text)
{
    std::uint64_t megabytes = 0;
    // The target is an unsigned integer, so "-1" fails to parse and "1.5" stops at the point; "0"
    // does parse and is turned away by the lower bound.
    if (!parse_whole(text, megabytes) || megabytes < 1 || megabytes > max_megabytes)
        return usage_error{"-m " + quoted(text) +
                           " is not a valid size; expected megabytes per array, a whole number from 1 to " +
                           std::to_string(max_megabytes)};
    return megabytes;
}

std::variant<std::size_t, usage_error> parse_threads(std::string_view text, std::size_t usable_cpus)
{
    std::size_t threads = 0;
    // 0 is within the range on purpose and becomes the CPU count below. With 8 usable CPUs, "0"
    // gives 8, "8" gives 8 and "9" is refused.
    if (!parse_whole(text, threads) || threads > usable_cpus)
        return usage_error{"-t " + quoted(text) + " is not a thread count; expected a whole number from 0 to " +
                           std::to_string(usable_cpus) + ", the CPUs this process may run on (0: all of them)"};
    return threads == 0 ? usable_cpus : threads;
}

// Value is deduced from `into`, so the field's type has to be the very type the parser's variant
// holds, or std::get does not compile. On failure `into` keeps what it had and `error` is filled
// in.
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

std::variant<std::size_t, usage_error> parse_mix(std::string_view text)
{
    // The result is an index into `mixes`, not the mix itself: "3:1" gives 1. The text must equal
    // the option exactly, so "6:2" is refused although the ratio is the same.
    for (std::size_t index = 0; index < mixes.size(); ++index)
        if (text == mixes[index].option)
            return index;
    std::string accepted;
    // Built from the table, so a mix added there appears in this message without a change here.
    for (std::size_t index = 0; index < mixes.size(); ++index)
        accepted += std::string(index == 0 ? "" : ", ") + mixes[index].option;
    return usage_error{"--mix " + quoted(text) + " is not a read/write mix; expected one of " + accepted +
                       " (reads to writes)"};
}

// The cast comes before the division so that a cache which is no whole number of megabytes keeps
// its fraction in the text.
std::string megabytes_text(std::size_t bytes) { return shortest_text(static_cast<double>(bytes) / megabyte); }

}  // namespace

std::uint64_t memory_megabytes(std::size_t last_level_cache)
{
    std::uint64_t megabytes = 1;
    // For a cache of 12 megabytes the target is 48, and the size doubles through 1, 2, 4, 8, 16
    // and 32 to 64. A cache size of 0 leaves it at 1. The cast does the multiplication by 4 in 64
    // bits.
    while (megabytes * megabyte < 4 * static_cast<std::uint64_t>(last_level_cache))
        megabytes *= 2;
    return megabytes;
}

std::string suite_megabytes_note(std::uint64_t megabytes, std::size_t last_level_cache)
{
    // The wording states the rule that memory_megabytes applies, so the two have to change
    // together. The text opens with a comma because it carries on a sentence begun elsewhere.
    return ", -m " + std::to_string(megabytes) +
           " by default with -b all, the smallest power of two at least four times the " + megabytes_text(last_level_cache) +
           " Mb last-level cache";
}

parse_result parse_options(int argc, const char* const* argv, const machine_limits& machine)
{
    run_options options;
    // These tell a typed value from a default that happens to equal it: "--mix 1:0" chooses the
    // default mix, yet is still refused for a test that has no mix.
    bool test_given = false, threads_given = false, mix_given = false;
    std::string_view threads_text;  // as typed, for the errors that name it
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        // Help and version return at once, so nothing after them is looked at, while a fault in an
        // earlier argument has already been returned.
        if (argument == "-h" || argument == "--help")
            return info_request{usage_text(machine)};
        if (argument == "--version")
            return info_request{std::string("korvanis ") + KORVANIS_VERSION + "\n"};
        if (argument == "--json") {
            options.json = true;
            continue;
        }
        // --mix R:W or --mix=R:W, and the same for --memory.
        const auto long_value = [&](std::string_view name) -> std::optional<std::variant<std::string_view, usage_error>> {
            // Three results are possible: nothing when the argument is some other option, an error
            // when the value is missing, or the value. Taking the next argument moves the loop's
            // own index, so the value is not read again as an option. It is taken whatever it
            // looks like: "--mix --json" tries "--json" as the mix.
            if (argument == name) {
                if (index + 1 == argc)
                    return usage_error{std::string(name) + " needs a value; see korvanis --help"};
                return std::string_view(argv[++index]);
            }
            // The equals sign must follow the name directly, so "--mixed" is not taken for --mix.
            // The length test keeps the index within the argument. "--mix=" yields an empty value,
            // which parse_mix then refuses.
            if (argument.size() > name.size() && argument.rfind(name, 0) == 0 && argument[name.size()] == '=')
                return argument.substr(name.size() + 1);
            return std::nullopt;
        };
        if (const auto mix = long_value("--mix")) {
            if (const auto* missing = std::get_if<usage_error>(&*mix))
                return *missing;
            usage_error error;
            if (!take(parse_mix(std::get<std::string_view>(*mix)), options.load_mix, error))
                return error;
            mix_given = true;
            continue;
        }
        if (const auto pages = long_value("--pages")) {
            if (const auto* missing = std::get_if<usage_error>(&*pages))
                return *missing;
            const std::string_view value = std::get<std::string_view>(*pages);
            // The match is exact, capitals included: "4K" is refused.
            if (value != "4k" && value != "2m")
                return usage_error{"--pages " + quoted(value) + " is not a page size; expected 4k or 2m"};
            options.pages = value == "4k" ? page_choice::small : page_choice::huge;
            options.pages_given = true;
            continue;
        }
        if (const auto memory = long_value("--memory")) {
            if (const auto* missing = std::get_if<usage_error>(&*memory))
                return *missing;
            const std::string_view value = std::get<std::string_view>(*memory);
            // An empty fault means the text is accepted; otherwise it becomes the middle of the
            // error sentence.
            if (const std::string fault = plain_text_fault(value, max_memory_characters); !fault.empty())
                return usage_error{"--memory " + fault + "; expected what you know of the memory, such as its modules, " +
                                   "as plain text of at most " + std::to_string(max_memory_characters) +
                                   " characters without control characters"};
            options.memory = std::string(value);
            continue;
        }
        // The long options have been dealt with by now. The length test comes first because
        // argument[1] is read next, so an empty argument or a lone "-" ends here. A misspelt long
        // option does too, since its second character is a dash and not one of the four letters.
        if (argument.size() < 2 || argument[0] != '-' ||
            std::string_view("bgmt").find(argument[1]) == std::string_view::npos)
            return usage_error{"unknown argument " + quoted(argument) +
                               "; expected -b, -g, -m, -t, --mix, --pages, --memory, --json, -h, --help or --version"};

        const char letter = argument[1];
        // "-b3" leaves "3" here and "-b" leaves nothing, which sends the parser to the next
        // argument. "-b=3" leaves "=3", which is not a number and is refused.
        std::string_view value = argument.substr(2);
        if (value.empty()) {
            if (index + 1 == argc)
                return usage_error{std::string("-") + letter + " needs a value; see korvanis --help"};
            // The next argument is used even if it starts with a dash, so "-g -5" reaches
            // parse_gigabytes as "-5" and gets the error about the amount.
            value = argv[++index];
        }

        usage_error error;
        bool good = false;
        switch (letter) {
        case 'b':
            good = take(parse_test(value), options.test, error);
            // Set anew at every -b, so that the last one wins: "-b all -b 3" runs test 3 alone,
            // with the suite switched off again.
            options.suite = good && options.test == 0;
            test_given = good;
            break;
        case 'g':
            good = take(parse_gigabytes(value), options.gigabytes, error);
            options.gigabytes_given = true;
            break;
        case 'm':
            good = take(parse_megabytes(value), options.megabytes, error);
            options.megabytes_given = true;
            break;
        // This is -t: the check above lets through no letter but b, g, m and t, so a letter added
        // there needs a case of its own here.
        default:
            good = take(parse_threads(value, machine.usable_cpus), options.threads, error);
            threads_given = true;
            // options.threads has already lost a typed 0 to the CPU count, so the text is kept for
            // errors to quote what the user wrote.
            threads_text = value;
            break;
        }
        if (!good)
            return error;
    }
    // Tested after the loop so that --json may come after --memory.
    if (options.memory && !options.json)
        return usage_error{"--memory describes the memory in the JSON document; give --json too"};
    if (!test_given)
        return usage_error{"no test chosen; give -b with a test number from " + test_range()};
    // "-t 0" falls under this where the process has several CPUs, since it then stands for more
    // than one thread, and the message quotes it as 0. With one usable CPU it stands for 1 and
    // passes.
    if (!options.suite && options.test == latency_test && options.threads > 1)
        return usage_error{"-t " + escaped(threads_text) + " does not apply to test " + std::to_string(latency_test) +
                           ", which times one chain of loads; expected -t 1"};
    // A -g that was typed stands, and the suite keeps the amount options.gigabytes already holds,
    // even though it includes the latency test.
    if (!options.gigabytes_given && !options.suite && options.test == latency_test)
        options.gigabytes = latency_gigabytes;
    // The size is worked out from the cache here rather than before the loop, because it depends
    // on both -b and -m, and a typed -m has to win.
    if (options.suite && !options.megabytes_given)
        options.megabytes = memory_megabytes(machine.last_level_cache);
    // False for the suite, so the loaded test's thread, amount and size rules below do not touch a
    // run of -b all.
    const bool loaded = !options.suite && options.test == loaded_latency_test;
    if (mix_given && !loaded)
        return usage_error{"--mix applies to test " + std::to_string(loaded_latency_test) +
                           " only, the mix of its load; test 9 measures every mix"};
    // Tests 8 and 10 run on every CPU unless told otherwise, and on two at least.
    const auto on_two_cpus_or_more = [&](std::string_view why) -> std::optional<usage_error> {
        // Besides checking, this fills in the thread count, so a call that returns nothing may
        // still have changed options.threads. Call it just for the tests that use every CPU by
        // default; elsewhere it would replace the ordinary default.
        if (!threads_given)
            options.threads = machine.usable_cpus;
        if (options.threads >= 2)
            return std::nullopt;
        const std::string test = "test " + std::to_string(options.test);
        // The opening depends on who chose the count. "-t 1" is blamed on the option, while a
        // process confined to one CPU with no -t is told that the test cannot run there. In both
        // cases the count is below 2.
        return usage_error{(threads_given ? "-t " + escaped(threads_text) + " does not apply to " + test
                                          : test + " cannot run on the one CPU this process may use") +
                           ", which " + std::string(why) + "; expected -t 2 or more"};
    };
    if (!options.suite && options.test == core_to_core_test) {
        // When both were typed, the message names -g alone; -m comes up once -g has been removed.
        if (options.gigabytes_given || options.megabytes_given)
            return usage_error{std::string(options.gigabytes_given ? "-g" : "-m") + " does not apply to test " +
                               std::to_string(core_to_core_test) +
                               ", which passes one cache line between CPUs a number of times set by their count"};
        if (options.pages_given)
            return usage_error{"--pages does not apply to test " + std::to_string(core_to_core_test) +
                               ", which has no arrays"};
        if (auto error = on_two_cpus_or_more("passes a cache line between two CPUs"))
            return *error;
    }
    if (loaded) {
        // The thread check comes before the sizes, so a machine with too few CPUs hears of that
        // first and not of its -m.
        if (auto error = on_two_cpus_or_more("needs one CPU to chase and at least one to load memory"))
            return *error;
        if (!options.gigabytes_given)
            options.gigabytes = loaded_latency_gigabytes;
        if (!options.megabytes_given)
            options.megabytes = memory_megabytes(machine.last_level_cache);
        // A block that fits in the cache would let the chase run without reaching memory, so equal
        // sizes are refused too. The suggested value is the next whole megabyte above the cache:
        // 33 for a cache of 32 megabytes, and 33 for one of 32.5. The default set just above
        // passes, being at least four times the cache.
        if (options.megabytes * megabyte <= machine.last_level_cache)
            return usage_error{"-m " + std::to_string(options.megabytes) + " does not apply to test 8, whose block must " +
                               "be larger than the last-level cache of " + megabytes_text(machine.last_level_cache) +
                               " Mb; expected -m " + std::to_string(machine.last_level_cache / megabyte + 1) +
                               " or more (default " + std::to_string(memory_megabytes(machine.last_level_cache)) + " here)"};
    }
    return options;
}

// Limits and defaults held in constants are spliced in, and the machine's own cache gives the -m
// default shown. Other numbers are written out in the text and have to be kept in step by hand:
// the pauses of test 8 with load_delays_ns, its 4 Kb with load_chunk, its 8 samples with
// chase_samples, and the ratios under --mix with the `mixes` table.
std::string usage_text(const machine_limits& machine)
{
    // Neighbouring literals join into one before any + applies, and each value put between them is
    // a std::string; a bare number there would not be turned into text. Line breaks are set by
    // hand around those values, so a longer one widens its line instead of wrapping it.
    return "Usage: korvanis -bN [-gN] [-mN] [-tN] [--mix R:W] [--pages 4k|2m] [--json]\n"
           "                [--memory TEXT]\n"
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
           "          read and written, by each thread; test 7 (default " +
           shortest_text(latency_gigabytes) +
           "): each block's\n"
           "          chase, test 8 (default " +
           shortest_text(loaded_latency_gigabytes) +
           "): each step's, a 64-byte line per load\n"
           "  -m N    megabytes per array, a whole number from 1 to " +
           std::to_string(max_megabytes) +
           ": the\n"
           "          largest block of a mark or latency test, the size of each array\n"
           "          of a mem test; each thread has arrays of its own of this size;\n"
           "          test 8: the chase's block, larger than the last-level cache.\n"
           "          Default " +
           std::to_string(default_megabytes) +
           "; with -b all and for test 8 the smallest power of two\n"
           "          at least four times the last-level cache, so that the largest\n"
           "          blocks and the arrays are in memory (" +
           std::to_string(memory_megabytes(machine.last_level_cache)) +
           " here, with a\n"
           "          cache of " +
           megabytes_text(machine.last_level_cache) +
           " Mb)\n"
           "  -t N    worker threads, from 1 to the CPUs this process may run on, 0 for\n"
           "          all of them (default 1; tests 8 and 10: all of them, and at least\n"
           "          2); each is bound to a CPU of its own, one per physical core\n"
           "          before any second thread of a core\n"
           "  --mix R:W  test 8 only: the load's reads to writes, 1:0 (default), 3:1,\n"
           "          2:1, 1:1 or 0:1\n"
           "  --pages 4k|2m  the pages of the arrays: 4 Kb ones only, or 2 Mb ones\n"
           "          (transparent huge pages, an error where the system has none);\n"
           "          by default huge pages are asked for where the system gives them.\n"
           "          The JSON says what the arrays got (pages: bytes, huge_bytes), and\n"
           "          with --pages the header too\n"
           "  --json  one JSON document on standard output in place of the text, with\n"
           "          a description of the system (processor, caches, memory, kernel)\n"
           "  --memory TEXT  with --json: what you know of the memory that the system\n"
           "          does not say, such as \"2 x 16 Gb DDR4-3200 CL16\", at most " +
           std::to_string(max_memory_characters) +
           "\n"
           "          characters of UTF-8 text without control characters\n"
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
           "  8  Loaded latency       the chase of test 7 through one block while the\n"
           "                          other threads stream memory, pausing after each\n"
           "                          4 Kb for 0, 50, 100 ... 6400 ns, then no load;\n"
           "                          ns per load and the load's Mb/s, per pause\n"
           "  9  Read/write mix       reads only, 3, 2 and 1 reads to 1 write, writes\n"
           "                          only, with cached and non-temporal stores (NT)\n"
           "                          over four double arrays of -m\n"
           "  10 Core to core         the round trip of one cache line between each\n"
           "                          pair of CPUs (-t: the first N; default all),\n"
           "                          compare-and-swap between two pinned threads;\n"
           "                          a matrix of ns, then the median, lowest and\n"
           "                          highest pair; -g and -m do not apply\n"
           "  all                     tests 1 to 7 and 10 in turn in one run, test 7 on\n"
           "                          one thread, test 10 on every CPU (left out where\n"
           "                          there is one); with --json one document holding\n"
           "                          each test's document and the system's description\n"
           "\n"
           "Units: " +
           units_text() +
           "; figures are\n"
           "in Mb/s, or in ns per load for tests 7 and 8 and per round trip for test\n"
           "10. Every byte read and every byte written counts once: Copy and Scale\n"
           "count 2 arrays per pass, Add and Triad 3 (Add: a = b + c, Triad: a = b +\n"
           "3c), a mix of test 9 its reads and writes; with threads, the bytes of all\n"
           "of them are summed. The write-allocate\n"
           "traffic of ordinary stores is not counted. A load of tests 7 and 8 counts\n"
           "its 64-byte line against -g. Test 8 times each repeat's chase in 8 equal\n"
           "samples: a repeat is the pace of its fastest sample but the first, so that\n"
           "a preemption cannot move it, and the load's Mb/s come from the same sample.\n"
           "\n"
           "Each figure is the best of " +
           std::to_string(timed_repeats) +
           " timed repeats, which share the -g data equally\n"
           "(fewer when -g holds fewer passes; the header says how many ran). The\n"
           "repeats come in " +
           std::to_string(rounds) +
           " rounds, each after one untimed warm-up pass, and the rounds\n"
           "of a test's figures take turns, so that a passing disturbance spoils few of\n"
           "any figure's repeats. Times come from the monotonic clock; with threads, a\n"
           "repeat runs from the moment the last of them is ready to start to the end\n"
           "of the last, so no thread's wake-up counts, and --json gives each figure's\n"
           "spread across threads (the slowest over the fastest, in its best repeat).\n"
           "The mem tests' AVERAGE line is the mean of the four kernels' printed\n"
           "figures. After each figure korvanis checks what its kernel computed.\n"
           "\n"
           "Kernels: AVX512 (AVX-512F) where the processor has it and the system saves\n"
           "its registers, else AVX2, else SSE2, on x86-64; NEON on aarch64; a generic\n"
           "set in plain C++ on every processor, the only one elsewhere.\n"
           "KORVANIS_KERNELS=NAME in the environment (any case: avx512, avx2, sse2,\n"
           "neon, generic) chooses a set this processor runs. Mem kernels store past\n"
           "the cache (non-temporal stores, where the set has them) where that is\n"
           "faster: never while their arrays fill at most half of the last-level\n"
           "cache, always beyond 16 times it, and between, as three passes of each\n"
           "kind of store show.\n"
           "\n"
           "Results go to standard output, diagnostics to standard error.\n"
           "Exit status: 0 success, 1 run-time failure (such as too little memory, a\n"
           "thread that cannot be bound to its CPU, a wrong result, or results that\n"
           "cannot be written), 2 usage error (KORVANIS_KERNELS naming no set this\n"
           "processor runs included).\n";
}

}  // namespace korvanis
