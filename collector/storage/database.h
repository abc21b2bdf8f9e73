#pragma once
// The reports as kept in SQLite (one file, the default) or PostgreSQL (shared by several
// collectors), behind one interface. Every write is one transaction, and updates the histograms
// of the statistics in the same transaction. On PostgreSQL, reads may go to streaming replicas
// while writes and moderation stay on the primary. Its parts: database.cpp (sessions, reads),
// read_replicas.cpp, batch_writer.cpp, schema.cpp, report_store.cpp, moderation.cpp,
// report_statistics.cpp, database_errors.cpp; row_insert.h is the bulk insert the runs use.

#include "database_error.h"
#include "report_parser.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace soci {
class session;
class statement;
} // namespace soci

namespace collector {

struct stored_report {
  std::int64_t id = 0;
  std::string received_at; // UTC, "2026-01-31T12:00:00Z"
  bool hidden = false;     // by the operator: counted nowhere, its page gone
  report content;
};

// What the statistics read of the database, in one consistent view (see read_statistics).
class statistics_reader {
public:
  // Changes with every write that touches the statistics.
  std::int64_t version() const { return version_; }
  // Reports counted: stored and not hidden.
  std::int64_t reports() const { return reports_; }
  // Each histogram bin written after version `since`, with its count now: on_bin(test index, bin, count).
  void bins_changed_after(std::int64_t since,
                          const std::function<void(std::size_t test, int bin, std::int64_t count)> &on_bin);
  // The lowest or highest average of a test over the counted reports.
  std::optional<double> extreme(std::size_t test, bool highest);
  // The k-th smallest (0 first) average of a test in [low, high) over the counted reports.
  std::optional<double> average_in(std::size_t test, double low, double high, std::int64_t k);

private:
  friend class database;
  explicit statistics_reader(soci::session &sql) : sql_(sql) {}
  soci::session &sql_;
  std::int64_t version_ = 0;
  std::int64_t reports_ = 0;
};

enum class moderation { hide, unhide, remove };
enum class moderation_result { done, already, not_found };

class database {
public:
  // The database work of one request must end within this, well inside the request's 10 s, so
  // that a report is stored only while its client can still be told.
  static constexpr std::chrono::seconds work_deadline{5};
  // Kept free before a request's answer_by for the answer itself to be written.
  static constexpr std::chrono::seconds answer_time{1};
  using time_point = std::chrono::steady_clock::time_point;
  // PostgreSQL: a server that accepts and never answers is given up after this at start.
  static constexpr int connect_timeout_seconds = 5;

  // PostgreSQL: how often each server is asked whether it answers (and a replica how far it has
  // replayed the primary's log), and how long it may take. One that does not answer within
  // unanswered_after (a statement takes milliseconds) has the reads waiting on it cut, and what
  // would need it fails at once, until it answers again.
  static constexpr std::chrono::milliseconds server_check{250};
  static constexpr std::chrono::milliseconds unanswered_after{1000};
  // How far (in time) a replica may be behind before reads leave it out.
  static constexpr std::chrono::milliseconds replica_lag_allowed{1000};

  // url is "sqlite:PATH" or "postgresql://USER@HOST:PORT/DBNAME" (any libpq URI); up to
  // `sessions` threads use the database at once. Creates or migrates the schema. `read_urls`:
  // PostgreSQL streaming replicas of url's database that reads go to while they keep up; one that
  // cannot be reached at start is read from once it can.
  database(const std::string &url, std::size_t sessions, const std::vector<std::string> &read_urls = {});
  ~database();
  database(const database &) = delete;
  database &operator=(const database &) = delete;

  // The new report's id; or, when the same report (the same fields and averages) is kept already,
  // its id, with `created` false. When the write cannot be done within work_deadline it is rolled
  // back and a database_error thrown (locked or timeout): then nothing was stored.
  struct stored_id {
    std::int64_t id = 0;
    bool created = false;
  };
  // answer_by: when the request's answer is due; the write ends answer_time before it.
  stored_id store(const report &r, const std::string &received_at, time_point answer_by = time_point::max());
  // Hidden reports too (see stored_report::hidden).
  std::optional<stored_report> find(std::int64_t id);
  // The newest counted reports first.
  std::vector<stored_report> latest(std::size_t count);
  // The counted reports newest first, `count` from the `skip`-th; with `processor`, those whose
  // Processor line holds it or is held in it (ASCII letters without case).
  std::vector<stored_report> reports(const std::string &processor, std::size_t skip, std::size_t count);
  // Reports stored through this object so far: its readers learn of their own writes at once.
  std::uint64_t stored_here() const;
  // Hides, shows again or deletes one report, the statistics with it.
  moderation_result moderate(std::int64_t id, moderation action);
  // Throws database_error unless the database answers a trivial query and can be written: its
  // log's flushes have all held, and SQLite's file is still there with room beside it.
  void check_health();
  // As the collector stops: a wait for the database (a lock, a frozen server) ends within this,
  // answered as one past its deadline.
  void end_waits_within(std::chrono::milliseconds within);
  // Whether the database answers: on PostgreSQL, the primary answered the last question asked of it
  // (see server_check) and no read has met it lost since; SQLite's file always does.
  bool answering() const;
  // SQLite: whether the file did not exist and was made.
  bool made_new() const;
  // Errors of each kind this object has met since it was made.
  std::array<std::uint64_t, database_error::kinds> errors() const;

  // With replicas: a position in the primary's log at or after every write answered so far, for
  // reading_after; 0 without replicas, where every read sees every write.
  std::uint64_t written_position() const;
  // While one lives, this thread's reads go to a server that has the primary's log up to
  // `position`: a replica that has replayed it, else the primary (a replica when the primary is
  // away). So a write is read back at once wherever it is asked for.
  class reading_after {
  public:
    explicit reading_after(std::uint64_t position);
    ~reading_after();
    reading_after(const reading_after &) = delete;
    reading_after &operator=(const reading_after &) = delete;

  private:
    std::uint64_t before_;
  };
  // With replicas, each server reads may go to, the primary first; empty without replicas.
  struct read_source {
    std::string name; // "primary", "replica 1", ... in the order given
    enum class state { in_use, behind, unavailable } now = state::unavailable;
    std::uint64_t behind_bytes = 0; // of the primary's log not yet replayed, when last looked at
    std::uint64_t reads = 0;        // read works done there so far
  };
  std::vector<read_source> read_sources() const;

  // For the other records (korvanis runs, run_store.h), which keep their own statements here.
  // `work` runs inside the write transaction of a batch, committed with the others' writes; its
  // result is returned once the batch is on disk. A failure of any undoes the batch.
  std::int64_t write(std::function<std::int64_t(soci::session &)> work, time_point answer_by = time_point::max());
  // `work` runs on one of the readers' sessions: a replica's or the primary's. When the server
  // goes away under it, it is run again on another: it must start its results afresh.
  void read(const std::function<void(soci::session &)> &work);
  // As read, inside one read-only transaction: every statement of `work` sees the same state.
  void read_together(const std::function<void(soci::session &)> &work);
  bool is_sqlite() const;
  // Whether a URL names an SQLite file, before any database is opened.
  static bool is_sqlite_url(const std::string &url);
  // An SQLite URL whose file does not exist, which opening would make.
  static bool names_no_sqlite_file(const std::string &url);
  // Inside the work of write or read: statements prepared once on that session and kept, so that
  // each request only binds its values (SQLite parses, PostgreSQL plans them once per session). A
  // T holds its variables and the statements bound to them, made as T(sql, is_sqlite()) on first
  // use and dropped when the session is opened anew or, for a reader's, a statement on it failed.
  // A statement that reads rows must be run to their end.
  template <typename T> T &kept(soci::session &sql)
  {
    std::shared_ptr<void> &held = kept_slot(sql, typeid(T));
    if (held == nullptr)
      held = std::make_shared<T>(sql, is_sqlite());
    return *static_cast<T *>(held.get());
  }

  // Inside the work of write: what the writes of one batch do together, such as counts summed
  // over its writes and written by one statement each. The batch's Part is made as Part(args...)
  // by the first write that asks for it; its finish runs once after the batch's last write, before
  // the commit (a failure there fails the batch as a write's would), and it is dropped with the
  // batch whatever came of it.
  struct batch_part {
    virtual ~batch_part() = default;
    virtual void finish(soci::session &sql) = 0;
  };
  template <typename Part, typename... Args> Part &in_batch(Args &&...args)
  {
    std::unique_ptr<batch_part> &held = batch_slot(typeid(Part));
    if (held == nullptr)
      held = std::make_unique<Part>(std::forward<Args>(args)...);
    return *static_cast<Part *>(held.get());
  }

  void read_statistics(const std::function<void(statistics_reader &)> &read);

private:
  std::shared_ptr<void> &kept_slot(const soci::session &sql, std::type_index type);
  std::unique_ptr<batch_part> &batch_slot(std::type_index type);
  struct impl;
  std::unique_ptr<impl> impl_;
};

// Runs a kept statement of at most one row to its end, and says whether it had one: a statement
// left on its row would keep SQLite's write transaction from committing.
bool one_row(soci::statement &st);

} // namespace collector
