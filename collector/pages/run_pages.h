#pragma once
// The pages of korvanis runs: one run, runs side by side, processor models, the search. Every text
// that came from a document is escaped; every figure carries its unit.

#include "run_store.h"
#include "run_validator.h"

#include <cstddef>
#include <string>
#include <vector>

namespace collector {

struct headline_standing {
  headline figure;
  standing where;
};

std::string run_page(const parsed_run &r, const std::vector<headline_standing> &headlines);
// The first run is the one the others are measured against.
std::string compare_page(const std::vector<parsed_run> &runs);
std::string processors_page(const std::vector<processor_summary> &models, std::size_t page, bool more);
// The processors by their median of one headline figure.
struct processor_sort {
  std::string key; // the headline's
  std::int64_t threads = 0;
  std::string where;
  bool worst_first = false;
};
std::string processors_by_figure_page(const processor_sort &sort, const std::vector<processor_figure> &rows,
                                      std::size_t page, bool more);
std::string processor_page(const processor_summary &model, const std::vector<figure_spread> &figures,
                           const std::vector<run_summary> &latest);
std::string search_page(const run_filter &filter, const std::vector<run_summary> &found, std::size_t page, bool more);

// For the overview: the latest runs, and how to send one to the collector at `host`.
std::string latest_runs_section(const std::vector<run_summary> &latest);
std::string send_run_section(const std::string &host);

// Links to runs of the models that match a report's typed Processor line.
std::string matching_runs_section(const std::vector<processor_summary> &models);

inline constexpr std::size_t runs_per_page = 20;
inline constexpr std::size_t most_compared = 8;

} // namespace collector
