#pragma once
// korvanis runs as the database keeps them: the document whole, the columns pages filter and
// group by, each line's figures, and the counts that rank a run without reading all the others.

#include "database.h"
#include "run_validator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace collector {
namespace detail {
class run_bins_cache;
class parsed_runs_cache;
} // namespace detail

struct stored_run {
  std::int64_t id = 0;
  std::string received_at; // UTC, "2026-01-31T12:00:00Z"
  std::string document;    // as it was validated
  bool hidden = false;     // by the operator: counted nowhere, shown to no one
};

// A stored run read back parsed: what the pages draw from.
struct parsed_run {
  std::int64_t id = 0;
  std::string received_at;
  bool hidden = false;
  std::shared_ptr<const run_document> run;
};

struct run_summary {
  std::int64_t id = 0;
  std::string received_at;
  std::string date; // the run's own, or its arrival when the document has none
  std::string processor;
  std::int64_t threads = 0;
  std::vector<int> tests;
  std::string memory;   // run_document::memory
  std::string ran_with; // ran_with_text
  // With a search sorted by a figure: the run's, and where its data lived.
  std::optional<double> figure;
  std::string figure_where;
};

// What the search and the downloads select by; empty or 0 for any.
struct run_filter {
  std::string cpu;       // part of the processor model, ASCII letters without case
  std::string processor; // the whole processor model
  std::string memory;    // part of the memory's description, as cpu
  int test = 0;
  std::int64_t threads = 0;
  std::string sort; // a headline's key: the runs with that figure, best first; else the newest first
  bool worst_first = false;
  std::string where;       // with sort: only figures whose data lived there
  std::int64_t before = 0; // only runs of lower ids: the next batch of a listing read newest first
};

// Where one headline figure stands among the other counted runs with the same figure on as many
// threads with its data in the same place.
struct standing {
  std::int64_t others = 0;     // those runs, this one not among them
  std::int64_t beaten = 0;     // of them, those this figure is faster than
  std::int64_t tied = 0;       // of them, those with the same figure
  bool about = false;          // beaten from the bins (1.16 % wide), or split evenly within a crowded one
  std::int64_t model_runs = 0; // runs of the same processor model among them, this one with them
  double model_median = 0;
  bool model_median_about = false; // interpolated within its bin (1.16 % wide), not read
};

// A headline figure over the runs of one processor model on one number of threads, its data in one place.
struct figure_spread {
  std::string key;
  std::int64_t threads = 0;
  std::string where;
  std::int64_t runs = 0;
  double min = 0, p25 = 0, median = 0, p75 = 0, max = 0;
  bool about = false; // a quartile or the median interpolated within its bin (1.16 % wide), not read
};

// A processor model's median of one headline figure over its runs on one number of threads with
// the data in one place: about, the middle of the bin the median falls in (1.16 % wide).
struct processor_figure {
  std::string processor;
  std::int64_t threads = 0;
  std::string where;
  std::int64_t runs = 0;
  double about_median = 0;
};

struct processor_summary {
  std::string processor;
  std::int64_t runs = 0;
  std::int64_t latest_id = 0;
};

class run_store {
public:
  explicit run_store(database &db);
  ~run_store();
  run_store(const run_store &) = delete;
  run_store &operator=(const run_store &) = delete;

  struct stored {
    std::int64_t id = 0;
    bool created = false; // false: the same document was there already
  };
  // answer_by as for database::store.
  stored store(const run_document &run, const std::string &received_at,
               database::time_point answer_by = database::time_point::max());

  // Hidden runs too (see stored_run::hidden).
  std::optional<stored_run> find(std::int64_t id);
  // As find, parsed. A large run's parsed form is held: read again, its row is read without its document.
  std::optional<parsed_run> find_parsed(std::int64_t id);
  // Hides, shows again or deletes one run, what it counts in with it.
  moderation_result moderate(std::int64_t id, moderation action);
  // Counted runs, newest first or by filter.sort; `count` from the `skip`-th.
  std::vector<run_summary> search(const run_filter &filter, std::size_t skip, std::size_t count);
  std::int64_t count();
  // How many times the counted runs changed (a run stored, hidden, shown again or deleted).
  std::int64_t changes();

  // Where each headline stands, read in one transaction.
  std::vector<standing> standings(const std::vector<headline> &headlines, const std::string &processor);
  // Every headline figure of that model, by key.
  std::vector<figure_spread> spreads(const std::string &processor);
  // By number of runs, most first.
  std::vector<processor_summary> processors(std::size_t skip, std::size_t count);
  // Models by their median of the headline `key`, one row per number of threads and place (only
  // `threads` and `where` when given), the highest median first, or the lowest with `lowest_first`.
  std::vector<processor_figure> processors_by(const std::string &key, std::int64_t threads, const std::string &where,
                                              bool lowest_first, std::size_t skip, std::size_t count);
  std::optional<processor_summary> processor(const std::string &model);
  // Models whose name holds `typed` (ASCII letters without case), most runs first.
  std::vector<processor_summary> processors_matching(const std::string &typed, std::size_t count);

private:
  database &db_;
  std::unique_ptr<detail::run_bins_cache> bins_;
  std::unique_ptr<detail::parsed_runs_cache> parsed_;
};

} // namespace collector
