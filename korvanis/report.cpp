/*
 * Writes finished reports as text lines or as JSON. Both formats round figures with printed_value,
 * so they show the same numbers. For JSON, test_document builds one test's object; json_report
 * adds the system member to it, while json_suite collects the objects of several tests beside one
 * shared system and options. Members appear in the order they are added, because ordered_json
 * keeps it.
 */
#include "report.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace korvanis {

std::string text_report(const report& found)
{
    std::string text = found.header + '\n';
    // The second column appears only on lines that carry a load; the others end after their
    // figure.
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
    json lines = json::array();
    for (const report_line& line : found.lines) {
        // The spread keeps three decimals: 1.23456 becomes 1234.56, then 1235, then 1.235.
        lines.push_back({{"label", line.label},
                         {"bytes", line.bytes},
                         {"best", printed_value(line.best)},
                         {"median", printed_value(line.median)},
                         {"worst", printed_value(line.worst)},
                         {"repeats", line.repeats},
                         {"worker_spread", std::round(line.worker_spread * 1000) / 1000}});
        // The flag holds for the whole test, so each of its lines gets both keys, with null where
        // the step had no load.
        if (found.load_columns) {
            lines.back()["delay_ns"] = line.delay_ns ? json(*line.delay_ns) : json();
            lines.back()["load"] = line.load ? json(printed_value(*line.load)) : json();
        }
    }
    // A unit of time has a byte count of 0, written as null; an empty CPU name becomes null too.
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

std::string json_suite(const std::vector<report>& found, const json& system, const json& options)
{
    json tests = json::array();
    for (const report& each : found)
        tests.push_back(test_document(each));
    return dumped({{"suite", "all"}, {"system", system}, {"options", options}, {"tests", tests}});
}

}  // namespace korvanis
