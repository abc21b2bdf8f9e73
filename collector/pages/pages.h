#pragma once
// The collector's HTML pages. Every text that came from a report is escaped.

#include "database.h"
#include "statistics.h"

#include <string>
#include <string_view>
#include <vector>

namespace collector {

// The counts of reports and runs, each test's distribution, the latest reports and the upload form; `runs_html`, the
// korvanis runs' sections (run_pages.h), after them.
std::string overview_page(const statistics_snapshot &stats, std::int64_t runs, const std::vector<stored_report> &latest,
                          const std::string &runs_html);

// The counted reports, a page of them, newest first; `processor` the search's text ("" for all).
std::string reports_page(const std::string &processor, const std::vector<stored_report> &reports, std::size_t page,
                         bool more);

// One report: the machine, and each average beside all reports and the reference computers; then
// `runs_html`, the runs of its processor.
std::string report_page(const stored_report &r, const statistics_snapshot &stats, const std::string &runs_html);

// A short page for what went wrong (an upload that did not parse, an unknown report).
std::string message_page(std::string_view title, std::string_view message);

// The page around `body`: head, stylesheet, the header's link home.
std::string html_page(std::string_view title, const std::string &body, bool with_upload_script = false);

// The stylesheet and the upload form's script, and the paths they are served at: a name that
// changes with the content, so that a browser or proxy may keep each for good.
std::string_view stylesheet();
std::string_view upload_script();
const std::string &stylesheet_path();
const std::string &upload_script_path();

} // namespace collector
