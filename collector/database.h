#pragma once
// The reports as kept in SQLite (one file, the default) or PostgreSQL (shared by several
// collectors), behind one interface. Every write is one transaction.

#include "report_parser.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace collector {

struct stored_report {
  std::int64_t id = 0;
  std::string received_at; // UTC, "2026-01-31T12:00:00Z"
  report content;
};

// The database cannot be opened, reached, or refused a statement.
class database_error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class database {
public:
  // url is "sqlite:PATH" or "postgresql://USER@HOST:PORT/DBNAME" (any libpq URI); up to
  // `sessions` threads use the database at once. Creates or migrates the schema.
  database(const std::string &url, std::size_t sessions);
  ~database();
  database(const database &) = delete;
  database &operator=(const database &) = delete;

  // The new report's id.
  std::int64_t store(const report &r, const std::string &received_at);
  std::optional<stored_report> find(std::int64_t id);
  // The newest first.
  std::vector<stored_report> latest(std::size_t count);
  std::int64_t count();
  // Reports stored through this object so far: its readers learn of their own writes at once.
  std::uint64_t stored_here() const;

  // For the other records (korvanis runs, run_store.h), which keep their own statements here.
  // `work` runs inside the write transaction of a batch, committed with the others' writes; its
  // result is returned once the batch is on disk. A failure of any undoes the batch.
  std::int64_t write(std::function<std::int64_t(soci::session &)> work);
  // `work` runs on one of the readers' sessions.
  void read(const std::function<void(soci::session &)> &work);
  bool is_sqlite() const;

  // One consistent view: the number of reports, then each test's averages in ascending order.
  void read_distributions(const std::function<void(std::int64_t reports)> &on_count,
                          const std::function<void(std::size_t test_index, double average)> &on_average);

private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

} // namespace collector
