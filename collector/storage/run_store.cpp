#include "run_store.h"

#include "digest.h"
#include "histogram.h"
#include "row_insert.h"

#include <soci/soci.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace collector {
namespace {

// The reports' bins (histogram.h): a run's rank among thousands costs the bins its figures span.
int bin_of(double value) { return histogram::bin_of(value); }

std::string tests_text(const run_document &run)
{
  std::string text;
  for (const run_test &t : run.tests)
    text += (text.empty() ? "" : ",") + std::to_string(t.test);
  return text;
}

std::vector<int> tests_of(const std::string &text)
{
  std::vector<int> tests;
  int value = 0;
  bool any = false;
  for (char c : text + ",") {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (any) {
      tests.push_back(value);
      value = 0;
      any = false;
    }
  }
  return tests;
}

// A LIKE pattern holding `typed` anywhere, its own % and _ taken as they are.
std::string like_pattern(const std::string &typed)
{
  std::string pattern = "%";
  for (char c : typed) {
    if (c == '%' || c == '_' || c == '\\')
      pattern += '\\';
    pattern += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return pattern + "%";
}

// The search's WHERE clause; the statement binds the parameters it names.
struct search_sql {
  std::string where;
  std::string pattern;
  std::string processor;
  long long test = 0;
  long long threads = 0;
  long long before = 0;
};

search_sql where_of(const run_filter &filter)
{
  search_sql q;
  std::vector<std::string> terms;
  if (!filter.cpu.empty()) {
    q.pattern = like_pattern(filter.cpu);
    terms.push_back("processor IN (SELECT processor FROM run_processors WHERE lower(processor) LIKE :pattern"
                    " ESCAPE '\\')");
  }
  if (!filter.processor.empty()) {
    q.processor = filter.processor;
    terms.push_back("processor = :processor");
  }
  if (filter.threads > 0) {
    q.threads = filter.threads;
    terms.push_back("threads = :threads");
  }
  if (filter.test > 0) {
    q.test = filter.test;
    terms.push_back("EXISTS (SELECT 1 FROM run_tests t WHERE t.run_id = runs.id AND t.test = :test)");
  }
  if (filter.before > 0) {
    q.before = filter.before;
    terms.push_back("id < :before");
  }
  for (std::size_t i = 0; i < terms.size(); ++i)
    q.where += (i == 0 ? " WHERE " : " AND ") + terms[i];
  return q;
}

void bind_search(soci::statement &st, search_sql &q)
{
  if (!q.pattern.empty())
    st.exchange(soci::use(q.pattern, "pattern"));
  if (!q.processor.empty())
    st.exchange(soci::use(q.processor, "processor"));
  if (q.threads > 0)
    st.exchange(soci::use(q.threads, "threads"));
  if (q.test > 0)
    st.exchange(soci::use(q.test, "test"));
  if (q.before > 0)
    st.exchange(soci::use(q.before, "before"));
}

// One round trip on PostgreSQL, where a statement prepared on the server costs three (prepare,
// execute, deallocate); SQLite prepares it either way.
void execute_once(soci::statement &st, const std::string &query)
{
  st.alloc();
  st.prepare(query, soci::details::st_one_time_query);
  st.define_and_bind();
  st.execute(false);
}

// Where the quantile q of n figures lies: between the ranks low and low + 1 (0 the smallest),
// `part` of the way, as the median of an even count is.
struct quantile_position {
  long long low = 0;
  double part = 0;
};

quantile_position position_of(double q, long long n)
{
  const double position = q * static_cast<double>(n - 1);
  const auto low = static_cast<long long>(std::floor(position));
  return {low, position - static_cast<double>(low)};
}

// A model's figures of one headline, by rank: those that its quantiles need.
struct ranked_figures {
  long long runs = 0;
  std::map<long long, double> at_rank;

  double quantile(double q) const
  {
    const auto [low, part] = position_of(q, runs);
    const double low_value = at_rank.at(low);
    return part == 0 ? low_value : low_value + (at_rank.at(low + 1) - low_value) * part;
  }
};

// A figure at most this many places from an end of its bin is found by stepping along the bin's
// figures; deeper in, it is interpolated within the bin (as distribution::exact_within).
constexpr long long stepped_within = 64;

// Each headline of a model at the given quantiles, from its counts per bin and the figures of the
// few bins those quantiles fall in: the model's other runs are not read.
std::map<std::string, ranked_figures> model_figures(database &db, soci::session &sql, const std::string &processor,
                                                    const std::vector<double> &quantiles)
{
  const bool sqlite = db.is_sqlite();
  std::map<std::string, std::vector<std::pair<int, long long>>> bins; // in order of bin
  {
    // Every run and processor page asks: kept prepared on each reader's session.
    struct model_bins_read {
      std::string processor, key;
      int bin = 0;
      long long runs = 0;
      soci::statement st;
      model_bins_read(soci::session &s, bool)
          : st((s.prepare << "SELECT headline, bin, runs FROM run_model_bins WHERE processor = :p AND runs > 0",
                soci::use(processor), soci::into(key), soci::into(bin), soci::into(runs)))
      {
      }
    };
    model_bins_read &m = db.kept<model_bins_read>(sql);
    m.processor = processor;
    m.st.execute();
    while (m.st.fetch())
      bins[m.key].emplace_back(m.bin, m.runs);
  }
  // Each needed rank: its bin, and how far it lies from the nearer end of that bin's figures.
  struct wanted_rank {
    std::string key;
    int bin = 0;
    long long rank = 0, offset = 0;
    bool from_top = false;
  };
  std::vector<wanted_rank> wanted;
  std::map<std::string, ranked_figures> found;
  for (auto &[key, counts] : bins) {
    std::sort(counts.begin(), counts.end());
    ranked_figures &f = found[key];
    for (const auto &c : counts)
      f.runs += c.second;
    std::set<long long> ranks;
    for (double q : quantiles) {
      const auto [low, part] = position_of(q, f.runs);
      ranks.insert(low);
      if (part != 0)
        ranks.insert(low + 1);
    }
    for (long long rank : ranks) {
      long long before = 0;
      for (const auto &[bin, runs] : counts) {
        if (rank < before + runs) {
          const long long in_bin = rank - before, from_top = runs - 1 - in_bin;
          const double low = histogram::low(bin), high = histogram::high(bin);
          // Deep inside a crowded bin (1.16 % wide), as the reports' statistics do: interpolated.
          if (std::min(in_bin, from_top) > stepped_within && std::isfinite(low) && std::isfinite(high))
            f.at_rank[rank] = low + (high - low) * (static_cast<double>(in_bin) + 0.5) / static_cast<double>(runs);
          else
            wanted.push_back({key, bin, rank, std::min(in_bin, from_top), from_top < in_bin});
          break;
        }
        before += runs;
      }
    }
  }
  // Each figure found by stepping along its bin's range of the index from the nearer end: the bin's
  // other figures are neither sent nor sorted, which matters where many runs of a model share a bin.
  if (sqlite) {
    struct rank_read {
      std::string processor, key;
      double low = 0, high = 0, value = 0;
      long long offset = 0;
      soci::indicator ok = soci::i_null;
      soci::statement up, down;
      static std::string text(const char *order)
      {
        return "SELECT value FROM run_headlines WHERE processor = :p AND headline = :h AND value >= :low"
               " AND value < :high ORDER BY value" +
               std::string(order) + " LIMIT 1 OFFSET :k";
      }
      rank_read(soci::session &s, bool)
          : up((s.prepare << text(""), soci::use(processor), soci::use(key), soci::use(low), soci::use(high),
                soci::use(offset), soci::into(value, ok))),
            down((s.prepare << text(" DESC"), soci::use(processor), soci::use(key), soci::use(low), soci::use(high),
                  soci::use(offset), soci::into(value, ok)))
      {
      }
    };
    rank_read &r = db.kept<rank_read>(sql);
    r.processor = processor;
    for (const wanted_rank &w : wanted) {
      r.key = w.key;
      r.low = histogram::low(w.bin);
      r.high = histogram::high(w.bin);
      r.offset = w.offset;
      if (one_row(w.from_top ? r.down : r.up) && r.ok == soci::i_ok)
        found.at(w.key).at_rank[w.rank] = r.value;
    }
  } else if (!wanted.empty()) {
    // One statement, kept prepared, the ranks bound as arrays: a round trip each would cost more
    // than the steps.
    struct rank_reads {
      std::string processor, indexes, keys, lows, highs, offsets, from_top;
      long long i = 0;
      double value = 0;
      soci::statement st;
      static std::string half(const char *end, const char *order)
      {
        return std::string(" SELECT w.i, h.value FROM wanted w CROSS JOIN LATERAL (SELECT h.value FROM run_headlines h"
                           " WHERE h.processor = :p AND h.headline = w.headline AND h.value >= w.low"
                           " AND h.value < w.high AND w.from_top = ") +
               end + " ORDER BY h.value" + order + " LIMIT 1 OFFSET w.k) h";
      }
      rank_reads(soci::session &s, bool)
          : st((s.prepare
                    << "WITH wanted AS (SELECT * FROM unnest(CAST(:i AS BIGINT[]), CAST(:h AS TEXT[]),"
                       " CAST(:low AS DOUBLE PRECISION[]), CAST(:high AS DOUBLE PRECISION[]), CAST(:k AS BIGINT[]),"
                       " CAST(:top AS BIGINT[])) AS w (i, headline, low, high, k, from_top))" +
                           half("0", "") + " UNION ALL" + half("1", " DESC"),
                soci::use(indexes), soci::use(keys), soci::use(lows), soci::use(highs), soci::use(offsets),
                soci::use(from_top), soci::use(processor), soci::use(processor), soci::into(i), soci::into(value)))
      {
      }
    };
    std::vector<long long> indexes, offsets, from_top;
    std::vector<std::string> keys;
    std::vector<double> lows, highs;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      indexes.push_back(static_cast<long long>(i));
      keys.push_back(wanted[i].key);
      lows.push_back(histogram::low(wanted[i].bin));
      highs.push_back(histogram::high(wanted[i].bin));
      offsets.push_back(wanted[i].offset);
      from_top.push_back(wanted[i].from_top ? 1 : 0);
    }
    rank_reads &r = db.kept<rank_reads>(sql);
    r.processor = processor;
    r.indexes = postgresql_array(indexes);
    r.keys = postgresql_array(keys);
    r.lows = postgresql_array(lows);
    r.highs = postgresql_array(highs);
    r.offsets = postgresql_array(offsets);
    r.from_top = postgresql_array(from_top);
    r.st.execute();
    while (r.st.fetch()) {
      const wanted_rank &w = wanted.at(static_cast<std::size_t>(r.i));
      found.at(w.key).at_rank[w.rank] = r.value;
    }
  }
  // A headline whose figures did not all come (none should miss) is left out, not guessed.
  for (auto f = found.begin(); f != found.end();) {
    bool complete = true;
    for (double q : quantiles) {
      const auto [low, part] = position_of(q, f->second.runs);
      complete = complete && f->second.at_rank.count(low) != 0 && (part == 0 || f->second.at_rank.count(low + 1) != 0);
    }
    f = complete ? std::next(f) : found.erase(f);
  }
  return found;
}

// Each headline's runs on its number of threads: below its bin, in it, and in all. Three ranges of
// the bins' index each, summed as they are read (no sort, no grouping), by a statement kept
// prepared: on SQLite run once per headline, on PostgreSQL once for all, the headlines as arrays.
std::map<std::string, std::array<long long, 3>> bin_counts(database &db, soci::session &sql,
                                                           const std::vector<headline> &headlines)
{
  struct bin_reads {
    std::string keys, threads, bins; // PostgreSQL: arrays
    std::string key;                 // SQLite: one headline
    long long thread_count = 0, bin = 0;
    long long below = 0, same = 0, above = 0;
    soci::statement st;
    bin_reads(soci::session &s, bool sqlite) : st(s)
    {
      const std::string sum = "(SELECT COALESCE(SUM(b.runs), 0) FROM run_bins b WHERE b.headline = ";
      const char *const sides[] = {"<", "=", ">"};
      std::string columns;
      for (std::size_t i = 0; i < 3; ++i) {
        // SQLite: each placeholder once, all bound to the same headline.
        const std::string n = std::to_string(i);
        columns += std::string(i == 0 ? "" : ", ") + sum +
                   (sqlite ? ":h" + n + " AND b.threads = :t" + n + " AND b.bin " + sides[i] + " :b" + n
                           : "w.headline AND b.threads = w.threads AND b.bin " + std::string(sides[i]) + " w.bin") +
                   ")";
        if (sqlite) {
          st.exchange(soci::use(key));
          st.exchange(soci::use(thread_count));
          st.exchange(soci::use(bin));
        }
      }
      if (!sqlite) {
        st.exchange(soci::use(keys));
        st.exchange(soci::use(threads));
        st.exchange(soci::use(bins));
        st.exchange(soci::into(key));
      }
      st.exchange(soci::into(below));
      st.exchange(soci::into(same));
      st.exchange(soci::into(above));
      st.alloc();
      st.prepare(sqlite ? "SELECT " + columns
                        : "WITH wanted AS (SELECT * FROM unnest(CAST(:k AS TEXT[]), CAST(:t AS BIGINT[]),"
                          " CAST(:b AS BIGINT[])) AS w (headline, threads, bin)) SELECT w.headline, " +
                              columns + " FROM wanted w");
      st.define_and_bind();
    }
  };
  bin_reads &r = db.kept<bin_reads>(sql);
  std::map<std::string, std::array<long long, 3>> counts;
  if (db.is_sqlite()) {
    for (const headline &h : headlines) {
      r.key = h.key;
      r.thread_count = static_cast<long long>(h.threads);
      r.bin = bin_of(h.value);
      one_row(r.st);
      counts[h.key] = {r.below, r.same, r.below + r.same + r.above};
    }
    return counts;
  }
  std::vector<std::string> keys;
  std::vector<long long> threads, bins;
  for (const headline &h : headlines) {
    keys.push_back(h.key);
    threads.push_back(static_cast<long long>(h.threads));
    bins.push_back(bin_of(h.value));
  }
  r.keys = postgresql_array(keys);
  r.threads = postgresql_array(threads);
  r.bins = postgresql_array(bins);
  r.st.execute();
  while (r.st.fetch())
    counts[r.key] = {r.below, r.same, r.below + r.same + r.above};
  return counts;
}

} // namespace

namespace {

using column_type = row_insert::type;

// The writer's statements for a run, prepared once on its session; each run binds its values.
struct run_writes {
  std::string digest;
  long long id = 0;
  soci::indicator found = soci::i_null;
  std::string received_at, date, processor, tests, document;
  long long threads = 0;
  soci::statement find, insert, count_processor, count;
  row_insert test_rows, figure_rows, headline_rows, bin_rows, model_bin_rows;

  run_writes(soci::session &sql, bool sqlite)
      : find((sql.prepare << "SELECT id FROM runs WHERE digest = :d", soci::use(digest), soci::into(id, found))),
        insert((sql.prepare << "INSERT INTO runs (received_at, run_date, processor, threads, tests, digest, document)"
                               " VALUES (:r, :d, :p, :t, :tests, :digest, " +
                                   std::string(sqlite ? ":document" : "CAST(:document AS JSONB)") + ") RETURNING id",
                soci::use(received_at), soci::use(date), soci::use(processor), soci::use(threads), soci::use(tests),
                soci::use(digest), soci::use(document), soci::into(id))),
        count_processor((sql.prepare << "INSERT INTO run_processors (processor, runs, latest_id) VALUES (:p, 1, :id)"
                                        " ON CONFLICT (processor) DO UPDATE SET runs = run_processors.runs + 1,"
                                        " latest_id = :id2",
                         soci::use(processor), soci::use(id), soci::use(id))),
        count((sql.prepare << "UPDATE run_count SET runs = runs + 1")),
        test_rows(
            sql, sqlite, "run_tests",
            {{"run_id", column_type::integer}, {"test", column_type::integer}, {"threads", column_type::integer}}),
        figure_rows(sql, sqlite, "run_figures",
                    {{"run_id", column_type::integer},
                     {"test", column_type::integer},
                     {"line", column_type::integer},
                     {"label", column_type::text},
                     {"bytes", column_type::integer},
                     {"best", column_type::real},
                     {"median", column_type::real},
                     {"worst", column_type::real},
                     {"repeats", column_type::integer}}),
        headline_rows(sql, sqlite, "run_headlines",
                      {{"run_id", column_type::integer},
                       {"headline", column_type::text},
                       {"threads", column_type::integer},
                       {"processor", column_type::text},
                       {"value", column_type::real}}),
        // A run has each headline once, so no row is met twice by one statement.
        bin_rows(sql, sqlite, "run_bins",
                 {{"headline", column_type::text},
                  {"threads", column_type::integer},
                  {"bin", column_type::integer},
                  {"runs", column_type::integer}},
                 "ON CONFLICT (headline, threads, bin) DO UPDATE SET runs = run_bins.runs + excluded.runs"),
        model_bin_rows(
            sql, sqlite, "run_model_bins",
            {{"processor", column_type::text},
             {"headline", column_type::text},
             {"bin", column_type::integer},
             {"runs", column_type::integer}},
            "ON CONFLICT (processor, headline, bin) DO UPDATE SET runs = run_model_bins.runs + excluded.runs")
  {
  }

  // The run's id, and whether it is new.
  std::pair<long long, bool> store(const run_document &run, const std::string &run_digest, const std::string &received,
                                   const std::vector<headline> &headlines)
  {
    digest = run_digest;
    if (one_row(find) && found == soci::i_ok)
      return {id, false};
    received_at = received;
    date = run.date.empty() ? received : run.date;
    processor = run.processor;
    threads = static_cast<long long>(run.threads());
    tests = tests_text(run);
    document = run.canonical;
    one_row(insert);
    const long long run_id = id;
    for (const run_test &t : run.tests)
      test_rows << run_id << static_cast<long long>(t.test) << static_cast<long long>(t.threads);
    test_rows.run();
    for (const run_test &t : run.tests)
      for (std::size_t i = 0; i < t.lines.size(); ++i) {
        const run_line &l = t.lines[i];
        figure_rows << run_id << static_cast<long long>(t.test) << static_cast<long long>(i) << l.label
                    << static_cast<long long>(l.bytes) << l.best << l.median << l.worst
                    << static_cast<long long>(l.repeats);
      }
    figure_rows.run();
    for (const headline &h : headlines)
      headline_rows << run_id << h.key << static_cast<long long>(h.threads) << run.processor << h.value;
    headline_rows.run();
    for (const headline &h : headlines)
      bin_rows << h.key << static_cast<long long>(h.threads) << static_cast<long long>(bin_of(h.value)) << 1LL;
    bin_rows.run();
    for (const headline &h : headlines)
      model_bin_rows << run.processor << h.key << static_cast<long long>(bin_of(h.value)) << 1LL;
    model_bin_rows.run();
    id = run_id;
    count_processor.execute(true);
    count.execute(true);
    return {run_id, true};
  }
};

} // namespace

run_store::stored run_store::store(const run_document &run, const std::string &received_at,
                                   database::time_point answer_by)
{
  const std::string digest = sha256_hex(run.canonical);
  const std::vector<headline> headlines = headlines_of(run);
  bool created = false;
  const std::int64_t id = db_.write(
      [&](soci::session &sql) -> std::int64_t {
        const auto [id, is_new] = db_.kept<run_writes>(sql).store(run, digest, received_at, headlines);
        created = is_new;
        return id;
      },
      answer_by);
  return {id, created};
}

std::optional<stored_run> run_store::find(std::int64_t id)
{
  std::optional<stored_run> found;
  db_.read([&](soci::session &sql) {
    // Every run page, comparison and download asks: kept prepared on each reader's session.
    struct run_read {
      long long id = 0;
      stored_run r;
      soci::indicator ok = soci::i_null;
      soci::statement st;
      run_read(soci::session &s, bool sqlite)
          : st((s.prepare << "SELECT id, received_at, " + std::string(sqlite ? "document" : "document::text") +
                                 " FROM runs WHERE id = :id",
                soci::use(id), soci::into(r.id), soci::into(r.received_at), soci::into(r.document, ok)))
      {
      }
    };
    run_read &k = db_.kept<run_read>(sql);
    k.id = id;
    if (one_row(k.st) && k.ok == soci::i_ok)
      found = std::move(k.r);
  });
  return found;
}

std::vector<run_summary> run_store::search(const run_filter &filter, std::size_t skip, std::size_t count)
{
  std::vector<run_summary> found;
  db_.read([&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    search_sql q = where_of(filter);
    long long limit = static_cast<long long>(count), offset = static_cast<long long>(skip);
    run_summary row;
    long long id = 0, threads = 0;
    std::string tests;
    soci::statement st(sql);
    bind_search(st, q);
    st.exchange(soci::use(limit, "limit"));
    st.exchange(soci::use(offset, "offset"));
    st.exchange(soci::into(id));
    st.exchange(soci::into(row.received_at));
    st.exchange(soci::into(row.date));
    st.exchange(soci::into(row.processor));
    st.exchange(soci::into(threads));
    st.exchange(soci::into(tests));
    execute_once(st, "SELECT id, received_at, run_date, processor, threads, tests FROM runs" + q.where +
                         " ORDER BY id DESC LIMIT :limit OFFSET :offset");
    while (st.fetch()) {
      row.id = id;
      row.threads = threads;
      row.tests = tests_of(tests);
      found.push_back(row);
    }
  });
  return found;
}

std::int64_t run_store::count()
{
  long long runs = 0;
  db_.read([&](soci::session &sql) { sql << "SELECT runs FROM run_count", soci::into(runs); });
  return runs;
}

std::vector<standing> run_store::standings(const std::vector<headline> &headlines, const std::string &processor)
{
  std::vector<standing> found(headlines.size());
  if (headlines.empty())
    return found;
  db_.read_together([&](soci::session &sql) {
    const std::map<std::string, std::array<long long, 3>> counts = bin_counts(db_, sql, headlines);
    const std::map<std::string, ranked_figures> model = model_figures(db_, sql, processor, {0.5});
    for (std::size_t i = 0; i < headlines.size(); ++i) {
      const headline &h = headlines[i];
      standing &s = found[i];
      s = standing{};
      if (const auto c = counts.find(h.key); c != counts.end() && c->second[2] > 0) {
        const auto [b, e, n] = c->second;
        s.among = n;
        const long long beaten = h.higher_is_better ? b : n - b - e;
        s.better_than = 100.0 * (static_cast<double>(beaten) + static_cast<double>(e) / 2) / static_cast<double>(n);
      }
      if (const auto m = model.find(h.key); m != model.end()) {
        s.model_runs = m->second.runs;
        s.model_median = m->second.quantile(0.5);
      }
    }
  });
  return found;
}

std::vector<figure_spread> run_store::spreads(const std::string &processor)
{
  std::vector<figure_spread> found;
  db_.read_together([&](soci::session &sql) {
    found.clear();
    for (const auto &[key, f] : model_figures(db_, sql, processor, {0, 0.25, 0.5, 0.75, 1}))
      found.push_back({key, f.runs, f.quantile(0), f.quantile(0.25), f.quantile(0.5), f.quantile(0.75), f.quantile(1)});
  });
  return found;
}

std::vector<processor_summary> run_store::processors(std::size_t skip, std::size_t count)
{
  std::vector<processor_summary> found;
  db_.read([&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    processor_summary p;
    long long runs = 0, latest = 0;
    const long long limit = static_cast<long long>(count), offset = static_cast<long long>(skip);
    soci::statement st(sql);
    st.exchange(soci::use(limit));
    st.exchange(soci::use(offset));
    st.exchange(soci::into(p.processor));
    st.exchange(soci::into(runs));
    st.exchange(soci::into(latest));
    execute_once(
        st, "SELECT processor, runs, latest_id FROM run_processors ORDER BY runs DESC, processor LIMIT :l OFFSET :o");
    while (st.fetch()) {
      p.runs = runs;
      p.latest_id = latest;
      found.push_back(p);
    }
  });
  return found;
}

std::optional<processor_summary> run_store::processor(const std::string &model)
{
  std::optional<processor_summary> found;
  db_.read([&](soci::session &sql) {
    long long runs = 0, latest = 0;
    sql << "SELECT runs, latest_id FROM run_processors WHERE processor = :p", soci::use(model), soci::into(runs),
        soci::into(latest);
    if (sql.got_data())
      found = processor_summary{model, runs, latest};
  });
  return found;
}

std::vector<processor_summary> run_store::processors_matching(const std::string &typed, std::size_t count)
{
  std::vector<processor_summary> found;
  if (typed.empty())
    return found;
  db_.read([&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    // Every report page asks: kept prepared on each reader's session.
    struct matching_reads {
      std::string pattern;
      long long limit = 0, runs = 0, latest = 0;
      processor_summary p;
      soci::statement st;
      matching_reads(soci::session &s, bool)
          : st((s.prepare << "SELECT processor, runs, latest_id FROM run_processors WHERE lower(processor) LIKE"
                             " :pattern ESCAPE '\\' ORDER BY runs DESC, processor LIMIT :l",
                soci::use(pattern), soci::use(limit), soci::into(p.processor), soci::into(runs), soci::into(latest)))
      {
      }
    };
    matching_reads &m = db_.kept<matching_reads>(sql);
    m.pattern = like_pattern(typed);
    m.limit = static_cast<long long>(count);
    m.st.execute();
    while (m.st.fetch()) {
      m.p.runs = m.runs;
      m.p.latest_id = m.latest;
      found.push_back(m.p);
    }
  });
  return found;
}

std::vector<figure_row> run_store::figures(const run_summary &run)
{
  std::vector<figure_row> found;
  db_.read([&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    figure_row f;
    f.run_id = run.id;
    f.date = run.date;
    f.processor = run.processor;
    const long long id = run.id;
    long long bytes = 0, repeats = 0, threads = 0;
    soci::statement st(sql);
    st.exchange(soci::use(id));
    st.exchange(soci::into(f.test));
    st.exchange(soci::into(threads));
    st.exchange(soci::into(f.label));
    st.exchange(soci::into(bytes));
    st.exchange(soci::into(f.best));
    st.exchange(soci::into(f.median));
    st.exchange(soci::into(f.worst));
    st.exchange(soci::into(repeats));
    execute_once(st, "SELECT f.test, t.threads, f.label, f.bytes, f.best, f.median, f.worst, f.repeats"
                     " FROM run_figures f JOIN run_tests t ON t.run_id = f.run_id AND t.test = f.test"
                     " WHERE f.run_id = :id ORDER BY f.test, f.line");
    while (st.fetch()) {
      f.threads = threads;
      f.bytes = bytes;
      f.repeats = repeats;
      found.push_back(f);
    }
  });
  return found;
}

} // namespace collector
