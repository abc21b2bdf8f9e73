/*
 * Renders measured results either as aligned text or as JSON whose keys keep the order they were
 * added in. The text is the header, then the CPU pair matrix, the result lines and the average, as
 * far as the report has them. Both JSON functions build each test with test_document and serialize
 * through dumped; a single report carries the system data in its own document, a suite holds it
 * once beside its list of tests. figures_of serves both forms, so they take the median and
 * extremes from the same calculation.
 */
#include "report.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace korvanis {

namespace {

// Test 10's headline figures: the median, the lowest and the highest pair.
struct pair_figures {
    double median;
    const cpu_pair* lowest;
    const cpu_pair* highest;
};

// `pairs` must not be empty, as the median indexes it and the extremes are dereferenced. The
// result points into `pairs` and must not outlive it. Among equal times the first pair is named.
pair_figures figures_of(const std::vector<cpu_pair>& pairs)
{
    std::vector<double> sorted;
    for (const cpu_pair& pair : pairs)
        sorted.push_back(pair.ns);
    std::sort(sorted.begin(), sorted.end());
    // Times of 40, 50, 60 and 90 give middle 2 and the median (50 + 60) / 2 = 55; with three
    // times, element 1 is taken alone.
    const std::size_t middle = sorted.size() / 2;
    const auto by_ns = [](const cpu_pair& x, const cpu_pair& y) { return x.ns < y.ns; };
    return {sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2,
            &*std::min_element(pairs.begin(), pairs.end(), by_ns), &*std::max_element(pairs.begin(), pairs.end(), by_ns)};
}

std::string right_aligned(const std::string& text, std::size_t width)
{
    // The comparison keeps the unsigned subtraction from wrapping; text wider than the column goes
    // out unpadded.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// A row per CPU, a column per CPU, each pair's ns in both of its cells; the headline figures.
// Every line but the test's header holds a colon, as every test's lines do.
std::string pair_matrix(const report& found)
{
    // Only CPUs that occur in a pair get a row and column: (0, 2) and (0, 1) collect 0, 2, 1,
    // sorted below to 0, 1, 2.
    std::vector<int> cpus;
    for (const cpu_pair& pair : found.pairs)
        for (int cpu : {pair.from, pair.to})
            if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end())
                cpus.push_back(cpu);
    std::sort(cpus.begin(), cpus.end());
    constexpr std::size_t width = 9;
    constexpr std::size_t label_width = 10;
    const auto label = [](const std::string& text) {
        // "CPU 7:" has 6 characters and gets 4 spaces; a label of 10 or more still gets one.
        return text + std::string(text.size() < label_width ? label_width - text.size() : 1, ' ');
    };
    std::string text = label("To CPU:");
    for (int cpu : cpus)
        text += right_aligned(std::to_string(cpu), width);
    text += '\n';
    for (int row : cpus) {
        text += label("CPU " + std::to_string(row) + ":");
        for (int column : cpus) {
            // Either direction matches, so one measured pair fills two cells; a cell without a
            // pair gets a dash.
            const auto pair = std::find_if(found.pairs.begin(), found.pairs.end(), [&](const cpu_pair& each) {
                return (each.from == row && each.to == column) || (each.from == column && each.to == row);
            });
            text += right_aligned(pair == found.pairs.end() ? "-" : two_decimals(pair->ns), width);
        }
        text += '\n';
    }
    const pair_figures figures = figures_of(found.pairs);
    const auto between = [](const cpu_pair& pair) {
        return " (CPU " + std::to_string(pair.from) + " and " + std::to_string(pair.to) + ")";
    };
    return text + result_line("Median", figures.median, found.unit) + '\n' +
           result_line("Lowest", figures.lowest->ns, found.unit) + between(*figures.lowest) + '\n' +
           result_line("Highest", figures.highest->ns, found.unit) + between(*figures.highest) + '\n';
}

}  // namespace

std::string text_report(const report& found)
{
    std::string text = found.header + '\n';
    if (!found.pairs.empty())
        text += pair_matrix(found);
    for (const report_line& line : found.lines)
        text += result_line(line.label, line.best, found.unit) +
                (line.load ? figure_column(*line.load, megabytes_per_second) : std::string()) + '\n';
    if (found.average)
        text += result_line("AVERAGE", *found.average, found.unit) + '\n';
    return text;
}

namespace {

using json = nlohmann::ordered_json;

// /proc/cpuinfo is outside text: a stray byte there must not stop the report.
std::string dumped(const json& document) { return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n'; }

json test_document(const report& found)
{
    // Made an array explicitly because a default json is null: a test without lines then gives [].
    json lines = json::array();
    for (const report_line& line : found.lines) {
        // worker_spread is rounded to three decimals: 0.01234 becomes 12 / 1000 = 0.012.
        lines.push_back({{"label", line.label},
                         {"bytes", line.bytes},
                         {"where", line.where ? json(*line.where) : json()},
                         {"best", printed_value(line.best)},
                         {"median", printed_value(line.median)},
                         {"worst", printed_value(line.worst)},
                         {"repeats", line.repeats},
                         {"worker_spread", std::round(line.worker_spread * 1000) / 1000}});
        if (!line.workers.empty()) {
            json workers = json::array();
            for (const auto& [cpu, time] : line.workers)
                workers.push_back({{"cpu", cpu}, {"seconds", std::chrono::duration<double>(time).count()}});
            lines.back()["workers"] = workers;
        }
        // With load_columns set, every line gets both keys, null where it has no value, so that
        // all lines of the test have the same shape.
        if (found.load_columns) {
            lines.back()["delay_ns"] = line.delay_ns ? json(*line.delay_ns) : json();
            lines.back()["load"] = line.load ? json(printed_value(*line.load)) : json();
        }
    }
    // `lines` is copied here, so it must be complete by now. A unit of 0 bytes and an empty CPU
    // name become null, whereas the optional blocks below leave out their keys.
    json document = {
        {"test", found.test},
        {"name", found.name},
        {"kernels", found.kernels},
        {"threads", found.threads},
        {"gigabytes", found.gigabytes},
        {"megabytes", found.megabytes},
        {"unit", {{"name", found.unit.name}, {"bytes", found.unit.bytes == 0 ? json() : json(found.unit.bytes)}}},
        {"cpu", found.cpu.empty() ? json() : json(found.cpu)},
        {"lines", lines},
    };
    if (found.average)
        document["average"] = printed_value(*found.average);
    // `asked` is null when the report records no choice, and any choice other than small is
    // written as 2m.
    if (found.pages)
        document["pages"] = {{"asked", !found.pages_asked                          ? json()
                                       : *found.pages_asked == page_choice::small ? json("4k")
                                                                                  : json("2m")},
                             {"bytes", found.pages->bytes},
                             {"huge_bytes", found.pages->huge_bytes}};
    // The test for pairs also guards figures_of, which cannot take an empty list.
    if (!found.pairs.empty()) {
        document["round_trips"] = found.round_trips;
        json pairs = json::array();
        for (const cpu_pair& pair : found.pairs)
            pairs.push_back({{"from", pair.from}, {"to", pair.to}, {"ns", printed_value(pair.ns)}});
        document["pairs"] = pairs;
        const pair_figures figures = figures_of(found.pairs);
        document["median"] = printed_value(figures.median);
        document["lowest"] = printed_value(figures.lowest->ns);
        document["highest"] = printed_value(figures.highest->ns);
    }
    // Durations are converted to fractional seconds, so 1500 ms is written as 1.5.
    document["seconds"] = {{"run", std::chrono::duration<double>(found.run_time).count()},
                           {"check", std::chrono::duration<double>(found.check_time).count()}};
    return document;
}

}  // namespace

std::string json_report(const report& found, const json& system)
{
    json document = test_document(found);
    document["system"] = system;
    return dumped(document);
}

// `found` may be empty, which gives an empty `tests` array; the tests keep the order of the
// vector.
std::string json_suite(const std::vector<report>& found, const json& system, const json& options)
{
    json tests = json::array();
    for (const report& each : found)
        tests.push_back(test_document(each));
    return dumped({{"suite", "all"}, {"system", system}, {"options", options}, {"tests", tests}});
}

}  // namespace korvanis
