#pragma once
// korvanis runs as the database keeps them: the document whole, the columns pages filter and
// group by, each line's figures, and the counts that rank a run without reading all the others.

#include "database.h"
#include "run_validator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace collector {

struct stored_run {
  std::int64_t id = 0;
  std::string received_at; // UTC, "2026-01-31T12:00:00Z"
  std::string document;    // as it was validated
};

struct run_summary {
  std::int64_t id = 0;
  std::string received_at;
  std::string date; // the run's own, or its arrival when the document has none
  std::string processor;
  std::int64_t threads = 0;
  std::vector<int> tests;
};

// What the search and the downloads select by; empty or 0 for any.
struct run_filter {
  std::string cpu;       // part of the processor model, ASCII letters without case
  std::string processor; // the whole processor model
  int test = 0;
  std::int64_t threads = 0;
  std::int64_t before = 0; // only runs of lower ids: the next batch of a listing read newest first
};

// One line of a run, as the CSV download lists it.
struct figure_row {
  std::int64_t run_id = 0;
  std::string date;
  std::string processor;
  int test = 0;
  std::int64_t threads = 0;
  std::string label;
  std::int64_t bytes = 0;
  double best = 0, median = 0, worst = 0;
  std::int64_t repeats = 0;
};

// Where one headline figure stands.
struct standing {
  std::int64_t among = 0;      // runs with that figure on the same number of threads
  double better_than = 0;      // percent of them that this figure beats, ties counted as half
  std::int64_t model_runs = 0; // runs of the same processor model with that figure
  double model_median = 0;
};

// A headline figure over the runs of one processor model.
struct figure_spread {
  std::string key;
  std::int64_t runs = 0;
  double min = 0, p25 = 0, median = 0, p75 = 0, max = 0;
};

struct processor_summary {
  std::string processor;
  std::int64_t runs = 0;
  std::int64_t latest_id = 0;
};

class run_store {
public:
  explicit run_store(database &db) : db_(db) {}

  struct stored {
    std::int64_t id = 0;
    bool created = false; // false: the same document was there already
  };
  // answer_by as for database::store.
  stored store(const run_document &run, const std::string &received_at,
               database::time_point answer_by = database::time_point::max());

  std::optional<stored_run> find(std::int64_t id);
  // Newest first; `count` from the `skip`-th.
  std::vector<run_summary> search(const run_filter &filter, std::size_t skip, std::size_t count);
  std::int64_t count();

  // Where each headline stands, read in one transaction.
  std::vector<standing> standings(const std::vector<headline> &headlines, const std::string &processor);
  // Every headline figure of that model, by key.
  std::vector<figure_spread> spreads(const std::string &processor);
  // By number of runs, most first.
  std::vector<processor_summary> processors(std::size_t skip, std::size_t count);
  std::optional<processor_summary> processor(const std::string &model);
  // Models whose name holds `typed` (ASCII letters without case), most runs first.
  std::vector<processor_summary> processors_matching(const std::string &typed, std::size_t count);

  // A run's lines, test by test, as the CSV download lists them.
  std::vector<figure_row> figures(const run_summary &run);

private:
  database &db_;
};

} // namespace collector
