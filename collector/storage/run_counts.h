#pragma once
// Internal to storage/: what a counted run adds to the statistics the pages read, kept with each
// write and taken back one run at a time (a hidden or deleted run), never recomputed from all runs.

#include "row_insert.h"
#include "run_validator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soci {
class session;
class statement;
} // namespace soci

namespace collector::detail {

// A run's headline rows, their bins among all runs and among its model's (each by headline, number
// of threads and place), its model's count and latest run, and the count of runs. What the runs
// counted together add is written together: each table's rows by one statement, each bin once with
// the sum of its runs.
class run_counts {
public:
  run_counts(soci::session &sql, bool sqlite);
  ~run_counts();
  run_counts(const run_counts &) = delete;
  run_counts &operator=(const run_counts &) = delete;

  // n is 1 for a run counted, -1 for one taken back (its rows in runs still there, hidden); held
  // until write.
  void count(std::int64_t run_id, const std::string &processor, const std::vector<headline> &headlines, int n);
  // Writes what is held, then holds nothing.
  void write();
  // Drops what is held, unwritten (its transaction was undone).
  void discard();

private:
  struct statements;
  struct held;
  std::unique_ptr<statements> st_;
  std::unique_ptr<held> held_;
  row_insert headline_rows_, bin_rows_, model_bin_rows_;
};

} // namespace collector::detail
