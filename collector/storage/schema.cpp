// The schema: its versions in order and the migration that brings a database to the newest.

#include "database_impl.h"
#include "histogram.h"
#include "row_insert.h"
#include "run_counts.h"

#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <tuple>

namespace collector::detail {
namespace {

// A schema version: its statements, then what it computes from the rows already there.
struct migration_step {
  std::vector<std::string> statements;
  void (*then)(soci::session &, const backend_traits &) = nullptr;
};

// The histograms of the reports stored before there were any, in pages of rows so that memory
// stays bounded however many there are.
void fill_histograms(soci::session &sql, const backend_traits &)
{
  std::array<histogram, tests> figures;
  long long last = 0;
  for (;;) {
    std::array<double, tests> a{};
    long long id = 0;
    soci::statement page =
        (sql.prepare << "SELECT id, average_1, average_2, average_3, average_4, average_5, average_6 FROM reports"
                        " WHERE id > :last ORDER BY id LIMIT 10000",
         soci::use(last), soci::into(id), soci::into(a[0]), soci::into(a[1]), soci::into(a[2]), soci::into(a[3]),
         soci::into(a[4]), soci::into(a[5]));
    page.execute();
    bool any = false;
    while (page.fetch()) {
      any = true;
      last = id;
      for (std::size_t t = 0; t < tests; ++t)
        figures[t].add(histogram::bin_of(a[t]), 1);
    }
    if (!any)
      break;
  }
  for (std::size_t t = 0; t < tests; ++t) {
    const int test = static_cast<int>(t) + 1;
    for (int bin = -histogram::last_bin; bin <= histogram::last_bin; ++bin) {
      const long long count = figures[t].at(bin);
      if (count != 0)
        sql << "INSERT INTO report_histogram (test, bin, reports, changed) VALUES (:t, :b, :n, 1)", soci::use(test),
            soci::use(bin), soci::use(count);
    }
  }
  sql << "UPDATE report_count SET changes = 1";
}

// The models' counts per bin of the runs stored before there were any, read a page of runs at a
// time; what is held is a count per model, headline and bin.
void fill_model_bins(soci::session &sql, const backend_traits &backend)
{
  std::map<std::tuple<std::string, std::string, int>, long long> counts;
  long long last = 0, newest = 0;
  soci::indicator any = soci::i_null;
  sql << "SELECT MAX(run_id) FROM run_headlines", soci::into(newest, any);
  for (; any == soci::i_ok && last < newest; last += 1000) {
    const long long to = last + 1000;
    std::string processor, key;
    double value = 0;
    soci::statement page = (sql.prepare << "SELECT processor, headline, value FROM run_headlines"
                                           " WHERE run_id > :from AND run_id <= :to",
                            soci::use(last), soci::use(to), soci::into(processor), soci::into(key), soci::into(value));
    page.execute();
    while (page.fetch())
      ++counts[{processor, key, histogram::bin_of(value)}];
  }
  // Many rows a statement, every value bound: on PostgreSQL a statement is a round trip.
  using column_type = row_insert::type;
  row_insert rows(sql, backend.sqlite, "run_model_bins",
                  {{"processor", column_type::text},
                   {"headline", column_type::text},
                   {"bin", column_type::integer},
                   {"runs", column_type::integer}});
  std::size_t in_rows = 0;
  for (const auto &[where, runs] : counts) {
    const auto &[processor, key, bin] = where;
    rows << processor << key << static_cast<long long>(bin) << runs;
    if (++in_rows == 500) {
      rows.run();
      in_rows = 0;
    }
  }
  rows.run();
}

// Every stored run counted anew from its document (run_counts, as a new run is): the places of its
// figures, read or derived, what it ran with and the memory's description. Each run's row is
// written again whole, its document with it, so a page of runs is a transaction of its own, the last
// run counted kept in runs_to_count: one transaction for all would hold every document in the log at
// once, where each commit lets SQLite copy a page's log into the file and start it again. A
// collector stopped midway goes on from there at its next start.
void count_runs_alike(soci::session &sql, const backend_traits &backend)
{
  const auto pending = [&] {
    int tables = 0;
    sql << (backend.sqlite ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'runs_to_count'"
                           : "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'runs_to_count'"
                             " AND schemaname = ANY (current_schemas(false))"),
        soci::into(tables);
    return tables != 0;
  };
  const std::string document = backend.sqlite ? "document" : "document::text";
  for (bool more = true; more;) {
    sql << backend.begin_write;
    try {
      if (!backend.sqlite)
        sql << "SELECT pg_advisory_xact_lock(7274380)"; // as migrate: one collector at a time
      more = pending();
      if (more) {
        long long last = 0;
        sql << "SELECT after_id FROM runs_to_count", soci::into(last);
        std::vector<std::pair<long long, std::string>> page;
        {
          long long id = 0;
          std::string text;
          soci::statement st = (sql.prepare << "SELECT id, " + document +
                                                   " FROM runs WHERE id > :last AND hidden = 0 ORDER BY id LIMIT 1000",
                                soci::use(last), soci::into(id), soci::into(text));
          st.execute();
          while (st.fetch())
            page.emplace_back(id, text);
        }
        // Reading the documents is most of the work, and each reads alone: a share of the page a thread.
        std::vector<run_document> read(page.size());
        std::vector<std::future<void>> readers;
        const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
        for (std::size_t t = 0; t < threads; ++t)
          readers.push_back(std::async(std::launch::async, [&, t] {
            for (std::size_t r = t; r < page.size(); r += threads) {
              try {
                read[r] = parse_stored_run(page[r].second);
              } catch (const run_error &e) {
                throw database_error(database_error::kind::other, "run " + std::to_string(page[r].first) +
                                                                      " no longer reads as a run: " + e.what() +
                                                                      " at " + e.at());
              }
            }
          }));
        for (std::future<void> &r : readers)
          r.get();
        run_counts counts(sql, backend.sqlite);
        long long id = 0;
        std::string memory, ran_with;
        soci::statement update = (sql.prepare << "UPDATE runs SET memory = :m, ran_with = :w WHERE id = :id",
                                  soci::use(memory), soci::use(ran_with), soci::use(id));
        for (std::size_t r = 0; r < page.size(); ++r) {
          const long long run_id = page[r].first;
          const run_document &run = read[r];
          counts.count(run_id, run.processor, headlines_of(run), 1);
          id = run_id;
          memory = run.memory;
          ran_with = ran_with_text(run);
          update.execute(true);
        }
        counts.write();
        if (page.empty())
          sql << "DROP TABLE runs_to_count";
        else
          sql << "UPDATE runs_to_count SET after_id = :id", soci::use(page.back().first);
      }
      sql << "COMMIT";
    } catch (...) {
      sql << "ROLLBACK";
      throw;
    }
  }
}

// On PostgreSQL the documents stored from now on are compressed with lz4 where the server has it
// (14 and later, built with it): the writer's server process spends a fifth less on each run than
// with pglz, for about as much room. The documents stored before stay as they are.
void documents_by_lz4(soci::session &sql, const backend_traits &backend)
{
  if (backend.sqlite)
    return;
  int has_lz4 = 0;
  sql << "SELECT COUNT(*) FROM pg_settings WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals)",
      soci::into(has_lz4);
  if (has_lz4 != 0)
    sql << "ALTER TABLE runs ALTER COLUMN document SET COMPRESSION lz4";
}

// Schema versions in order; a database at version N gets the steps after N at start.
// The names in their statements are the program's own: no statement here carries a user's text
// (what fill_model_bins copies is bound).
std::vector<migration_step> migrations(const backend_traits &backend)
{
  const bool sqlite = backend.sqlite;
  const std::string id_column = backend.id_column;
  migration_step first{{
      "CREATE TABLE reports (" + id_column +
          ", received_at TEXT NOT NULL, processor TEXT NOT NULL, speed TEXT NOT NULL, chipset TEXT NOT NULL,"
          " memory_type TEXT NOT NULL, os TEXT NOT NULL,"
          " average_1 DOUBLE PRECISION NOT NULL, average_2 DOUBLE PRECISION NOT NULL,"
          " average_3 DOUBLE PRECISION NOT NULL, average_4 DOUBLE PRECISION NOT NULL,"
          " average_5 DOUBLE PRECISION NOT NULL, average_6 DOUBLE PRECISION NOT NULL)",
      // Kept with each insert, so a reader learns cheaply whether anything arrived.
      "CREATE TABLE report_count (reports BIGINT NOT NULL)",
      "INSERT INTO report_count (reports) VALUES (0)",
  }};
  for (std::size_t t = 0; t < tests; ++t)
    first.statements.push_back("CREATE INDEX reports_" + average_column(t) + " ON reports (" + average_column(t) + ")");

  const std::string document_type = backend.document_type;
  // korvanis runs (run_store.h): the document whole, what pages filter and group by beside it.
  migration_step runs{{
      "CREATE TABLE runs (" + id_column +
          ", received_at TEXT NOT NULL, run_date TEXT NOT NULL, processor TEXT NOT NULL, threads INTEGER NOT NULL,"
          " tests TEXT NOT NULL, digest TEXT NOT NULL UNIQUE, document " +
          document_type + " NOT NULL)",
      "CREATE INDEX runs_processor ON runs (processor, id)",
      "CREATE INDEX runs_threads ON runs (threads, id)",
      "CREATE INDEX runs_date ON runs (run_date)",
      "CREATE TABLE run_tests (run_id BIGINT NOT NULL, test INTEGER NOT NULL, threads INTEGER NOT NULL,"
      " PRIMARY KEY (run_id, test))",
      "CREATE INDEX run_tests_test ON run_tests (test, run_id)",
      "CREATE TABLE run_figures (run_id BIGINT NOT NULL, test INTEGER NOT NULL, line INTEGER NOT NULL,"
      " label TEXT NOT NULL, bytes BIGINT NOT NULL, best DOUBLE PRECISION NOT NULL, median DOUBLE PRECISION NOT NULL,"
      " worst DOUBLE PRECISION NOT NULL, repeats BIGINT NOT NULL, PRIMARY KEY (run_id, test, line))",
      "CREATE TABLE run_headlines (run_id BIGINT NOT NULL, headline TEXT NOT NULL, threads INTEGER NOT NULL,"
      " processor TEXT NOT NULL, value DOUBLE PRECISION NOT NULL, PRIMARY KEY (run_id, headline))",
      "CREATE INDEX run_headlines_processor ON run_headlines (processor, headline, value)",
      // Each headline's runs per number of threads, by the bins of histogram.h.
      "CREATE TABLE run_bins (headline TEXT NOT NULL, threads INTEGER NOT NULL, bin INTEGER NOT NULL,"
      " runs BIGINT NOT NULL, PRIMARY KEY (headline, threads, bin))",
      "CREATE TABLE run_processors (processor TEXT PRIMARY KEY, runs BIGINT NOT NULL, latest_id BIGINT NOT NULL)",
      "CREATE INDEX run_processors_runs ON run_processors (runs, processor)",
      "CREATE TABLE run_count (runs BIGINT NOT NULL)",
      "INSERT INTO run_count (runs) VALUES (0)",
      // The same report sent again is found by its digest.
      "ALTER TABLE reports ADD COLUMN digest TEXT",
      "CREATE UNIQUE INDEX reports_digest ON reports (digest)",
  }};

  // Statistics kept incrementally: a histogram per test, each bin stamped with the version that
  // last wrote it, so that a reader fetches only what changed since it last looked. The averages'
  // indexes cover the counted reports only: extremes and figures within a bin are found there.
  migration_step second{{
                            "ALTER TABLE reports ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0",
                            "ALTER TABLE report_count ADD COLUMN changes BIGINT NOT NULL DEFAULT 0",
                            "CREATE TABLE report_histogram (test INTEGER NOT NULL, bin INTEGER NOT NULL,"
                            " reports BIGINT NOT NULL, changed BIGINT NOT NULL, PRIMARY KEY (test, bin))",
                            "CREATE INDEX report_histogram_changed ON report_histogram (changed)",
                        },
                        fill_histograms};
  for (std::size_t t = 0; t < tests; ++t) {
    second.statements.push_back("DROP INDEX reports_" + average_column(t));
    second.statements.push_back("CREATE INDEX reports_counted_" + average_column(t) + " ON reports (" +
                                average_column(t) + ") WHERE hidden = 0");
  }
  // A run's rank reads its headline's bins from the index alone, without a lookup per bin.
  migration_step run_bins_covered{{"CREATE INDEX run_bins_counts ON run_bins (headline, threads, bin, runs)"}};
  // A model's medians and spread are read from its counts per bin and the figures of a few bins.
  migration_step model_bins{{"CREATE TABLE run_model_bins (processor TEXT NOT NULL, headline TEXT NOT NULL,"
                             " bin INTEGER NOT NULL, runs BIGINT NOT NULL, PRIMARY KEY (processor, headline, bin))"},
                            fill_model_bins};
  // On SQLite a run's rows are kept in the order of their key (WITHOUT ROWID): one b-tree per table
  // instead of the rows and their key's index, a bin's count updated where its key is, so that a
  // stored run writes half the pages; a bin's key is then its covering index. PostgreSQL has no such
  // tables.
  migration_step runs_by_key;
  if (sqlite) {
    const std::pair<const char *, const char *> tables[] = {
        {"run_tests",
         "run_id BIGINT NOT NULL, test INTEGER NOT NULL, threads INTEGER NOT NULL, PRIMARY KEY (run_id, test)"},
        {"run_figures", "run_id BIGINT NOT NULL, test INTEGER NOT NULL, line INTEGER NOT NULL, label TEXT NOT NULL,"
                        " bytes BIGINT NOT NULL, best DOUBLE PRECISION NOT NULL, median DOUBLE PRECISION NOT NULL,"
                        " worst DOUBLE PRECISION NOT NULL, repeats BIGINT NOT NULL, PRIMARY KEY (run_id, test, line)"},
        {"run_headlines", "run_id BIGINT NOT NULL, headline TEXT NOT NULL, threads INTEGER NOT NULL,"
                          " processor TEXT NOT NULL, value DOUBLE PRECISION NOT NULL, PRIMARY KEY (run_id, headline)"},
        {"run_bins", "headline TEXT NOT NULL, threads INTEGER NOT NULL, bin INTEGER NOT NULL, runs BIGINT NOT NULL,"
                     " PRIMARY KEY (headline, threads, bin)"},
        {"run_model_bins", "processor TEXT NOT NULL, headline TEXT NOT NULL, bin INTEGER NOT NULL,"
                           " runs BIGINT NOT NULL, PRIMARY KEY (processor, headline, bin)"},
    };
    for (const auto &[table, columns] : tables) {
      const std::string name = table;
      runs_by_key.statements.push_back("CREATE TABLE " + name + "_by_key (" + columns + ") WITHOUT ROWID");
      runs_by_key.statements.push_back("INSERT INTO " + name + "_by_key SELECT * FROM " + name);
      runs_by_key.statements.push_back("DROP TABLE " + name); // its indexes with it
      runs_by_key.statements.push_back("ALTER TABLE " + name + "_by_key RENAME TO " + name);
    }
    runs_by_key.statements.push_back("CREATE INDEX run_tests_test ON run_tests (test, run_id)");
    runs_by_key.statements.push_back(
        "CREATE INDEX run_headlines_processor ON run_headlines (processor, headline, value)");
  }
  // On PostgreSQL a model's counts per bin are read from an index alone, as a rank's are: its rows,
  // updated with every run, lie on as many pages as the model has bins. SQLite's table is that index.
  migration_step model_bins_covered;
  if (!sqlite)
    model_bins_covered.statements.push_back(
        "CREATE INDEX run_model_bins_counts ON run_model_bins (processor, headline, bin, runs)");
  // Like with like: each figure's bins by headline, threads and the place its data lived, counted
  // anew from the documents; runs can be hidden; the memory is searched. The lines' rows are not
  // kept: the document holds them.
  const std::string without_rowid = sqlite ? " WITHOUT ROWID" : "";
  migration_step runs_alike{{
                                "ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0",
                                "ALTER TABLE runs ADD COLUMN memory TEXT NOT NULL DEFAULT ''",
                                "ALTER TABLE runs ADD COLUMN ran_with TEXT NOT NULL DEFAULT ''",
                                "DROP TABLE run_figures",
                                "DROP TABLE run_headlines",
                                "DROP TABLE run_bins",
                                "DROP TABLE run_model_bins",
                                "DELETE FROM run_processors",
                                "UPDATE run_count SET runs = 0",
                                "ALTER TABLE run_count ADD COLUMN changes BIGINT NOT NULL DEFAULT 0",
                                "CREATE TABLE run_headlines (run_id BIGINT NOT NULL, headline TEXT NOT NULL,"
                                " threads INTEGER NOT NULL, place TEXT NOT NULL, processor TEXT NOT NULL,"
                                " value DOUBLE PRECISION NOT NULL, PRIMARY KEY (run_id, headline))" +
                                    without_rowid,
                                "CREATE INDEX run_headlines_processor ON run_headlines (processor, headline, threads,"
                                " place, value)",
                                "CREATE INDEX run_headlines_figure ON run_headlines (headline, threads, place, value)",
                                "CREATE TABLE run_bins (headline TEXT NOT NULL, threads INTEGER NOT NULL,"
                                " place TEXT NOT NULL, bin INTEGER NOT NULL, runs BIGINT NOT NULL,"
                                " PRIMARY KEY (headline, threads, place, bin))" +
                                    without_rowid,
                                "CREATE TABLE run_model_bins (processor TEXT NOT NULL, headline TEXT NOT NULL,"
                                " threads INTEGER NOT NULL, place TEXT NOT NULL, bin INTEGER NOT NULL,"
                                " runs BIGINT NOT NULL, PRIMARY KEY (processor, headline, threads, place, bin))" +
                                    without_rowid,
                                // count_runs_alike's place: the runs after after_id are still to count
                                "CREATE TABLE runs_to_count (after_id BIGINT NOT NULL)",
                                "INSERT INTO runs_to_count (after_id) VALUES (0)",
                            }};
  if (!sqlite) {
    runs_alike.statements.push_back(
        "CREATE INDEX run_bins_counts ON run_bins (headline, threads, place, bin, runs)");
    runs_alike.statements.push_back(
        "CREATE INDEX run_model_bins_counts ON run_model_bins (processor, headline, threads, place, bin, runs)");
  }
  // Nothing reads runs by their date (the search goes by id), and SQLite finds a run's tests by
  // its key, never by the tests' index (PostgreSQL's search by a test reads it): fewer indexes to
  // write with each run.
  migration_step leaner_runs{{"DROP INDEX IF EXISTS runs_date"}, documents_by_lz4};
  if (sqlite)
    leaner_runs.statements.push_back("DROP INDEX IF EXISTS run_tests_test");
  // A cache level's headline is a block whose data lived at that level, which on threads sharing
  // the cache is a smaller one than before: every shown run counted anew.
  const migration_step levels_recounted{{
      "DELETE FROM run_headlines",
      "DELETE FROM run_bins",
      "DELETE FROM run_model_bins",
      "DELETE FROM run_processors",
      "UPDATE run_count SET runs = 0",
      // a database made or migrated in this same start has it already
      "CREATE TABLE IF NOT EXISTS runs_to_count (after_id BIGINT NOT NULL)",
      "DELETE FROM runs_to_count",
      "INSERT INTO runs_to_count (after_id) VALUES (0)",
  }};
  return {first,      runs,        second,          run_bins_covered, model_bins, runs_by_key, model_bins_covered,
          runs_alike, leaner_runs, levels_recounted};
}

} // namespace

void migrate(soci::session &sql, const backend_traits &backend)
{
  const bool sqlite = backend.sqlite;
  sql << backend.begin_write;
  try {
    if (!sqlite)
      sql << "SELECT pg_advisory_xact_lock(7274380)"; // collectors starting together migrate one at a time
    sql << "CREATE TABLE IF NOT EXISTS collector_schema (version INTEGER NOT NULL)";
    int rows = 0;
    sql << "SELECT COUNT(*) FROM collector_schema", soci::into(rows);
    if (rows == 0)
      sql << "INSERT INTO collector_schema (version) VALUES (0)";
    int version = 0;
    sql << "SELECT version FROM collector_schema", soci::into(version);
    const auto steps = migrations(backend);
    if (version > static_cast<int>(steps.size()))
      throw database_error(database_error::kind::other, "the database's schema (version " + std::to_string(version) +
                                                            ") is newer than this collector's");
    if (!sqlite && version < static_cast<int>(steps.size()))
      sql << "SET LOCAL statement_timeout = 0"; // building the histograms of many reports takes its time
    for (std::size_t step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
      for (const std::string &statement : steps[step].statements)
        sql << statement;
      if (steps[step].then != nullptr)
        steps[step].then(sql, backend);
      const int next = static_cast<int>(step) + 1;
      sql << "UPDATE collector_schema SET version = :v", soci::use(next);
    }
    sql << "COMMIT";
  } catch (...) {
    sql << "ROLLBACK";
    throw;
  }
  count_runs_alike(sql, backend);
}

} // namespace collector::detail
