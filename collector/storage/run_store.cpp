#include "run_store.h"

#include "database_impl.h"
#include "digest.h"
#include "histogram.h"
#include "parsed_runs_cache.h"
#include "row_insert.h"
#include "run_bins_cache.h"
#include "run_counts.h"

#include <soci/soci.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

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

// The search's WHERE clause; the statement binds the parameters it names, each ending in `suffix`.
// Sorted by a figure, the rows are that figure's (h) of one group, joined to their runs.
struct search_sql {
  std::string where, suffix;
  std::string pattern, memory_pattern;
  std::string processor;
  long long test = 0;
  long long threads = 0;
  long long before = 0;
  bool sorted = false;
  std::string sort, place;
  long long figure_threads = 0;
};

search_sql where_of(const run_filter &filter, const detail::figure_group *sorted_group = nullptr,
                    const std::string &suffix = "")
{
  search_sql q;
  q.suffix = suffix;
  std::vector<std::string> terms{"runs.hidden = 0"};
  if (!filter.cpu.empty()) {
    q.pattern = detail::like_pattern(filter.cpu);
    terms.push_back("runs.processor IN (SELECT processor FROM run_processors WHERE lower(processor) LIKE :pattern" +
                    suffix + " ESCAPE '\\')");
  }
  if (!filter.memory.empty()) {
    q.memory_pattern = detail::like_pattern(filter.memory);
    terms.push_back("lower(runs.memory) LIKE :memory" + suffix + " ESCAPE '\\'");
  }
  if (!filter.processor.empty()) {
    q.processor = filter.processor;
    terms.push_back("runs.processor = :processor" + suffix);
  }
  q.sorted = sorted_group != nullptr;
  if (q.sorted) {
    // One group's figures in the order of its index.
    q.sort = sorted_group->key;
    q.figure_threads = sorted_group->threads;
    q.place = sorted_group->where;
    terms.push_back("h.headline = :sort" + suffix);
    terms.push_back("h.threads = :figure_threads" + suffix);
    terms.push_back("h.place = :place" + suffix);
  }
  // A leaderboard's figures are of their own threads, its groups'; test 7 runs on one whatever the run's.
  if (filter.threads > 0 && (!q.sorted || q.sort.rfind("7.", 0) == 0)) {
    q.threads = filter.threads;
    terms.push_back("runs.threads = :threads" + suffix);
  }
  if (filter.test > 0) {
    q.test = filter.test;
    terms.push_back("EXISTS (SELECT 1 FROM run_tests t WHERE t.run_id = runs.id AND t.test = :test" + suffix + ")");
  }
  if (filter.before > 0) {
    q.before = filter.before;
    terms.push_back("runs.id < :before" + suffix);
  }
  for (std::size_t i = 0; i < terms.size(); ++i)
    q.where += (i == 0 ? " WHERE " : " AND ") + terms[i];
  return q;
}

void bind_search(soci::statement &st, search_sql &q)
{
  const std::string &s = q.suffix;
  if (!q.pattern.empty())
    st.exchange(soci::use(q.pattern, "pattern" + s));
  if (!q.memory_pattern.empty())
    st.exchange(soci::use(q.memory_pattern, "memory" + s));
  if (!q.processor.empty())
    st.exchange(soci::use(q.processor, "processor" + s));
  if (q.sorted) {
    st.exchange(soci::use(q.sort, "sort" + s));
    st.exchange(soci::use(q.figure_threads, "figure_threads" + s));
    st.exchange(soci::use(q.place, "place" + s));
  }
  if (q.threads > 0)
    st.exchange(soci::use(q.threads, "threads" + s));
  if (q.test > 0)
    st.exchange(soci::use(q.test, "test" + s));
  if (q.before > 0)
    st.exchange(soci::use(q.before, "before" + s));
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

// A figure at most this many places from an end of its bin is found by stepping along the bin's
// figures; deeper in, it is interpolated within the bin (as distribution::exact_within).
constexpr long long stepped_within = 64;

using detail::figure_group;
using detail::ranked_figures;

// Each group of a model (those of `only` when given) with its figures at the ranks the model's
// quantiles need: from the cache, else from the figures of the few bins those ranks fall in, then
// kept. The model's other runs are not read.
std::map<figure_group, ranked_figures> model_figures(database &db, soci::session &sql, detail::run_bins_cache &cache,
                                                     std::int64_t changes, const std::string &processor,
                                                     const std::vector<figure_group> *only = nullptr)
{
  const bool sqlite = db.is_sqlite();
  // Each needed rank: its bin, and how far it lies from the nearer end of that bin's figures.
  struct wanted_rank {
    figure_group key;
    int bin = 0;
    long long rank = 0, offset = 0;
    bool from_top = false;
  };
  std::vector<wanted_rank> wanted;
  std::map<figure_group, ranked_figures> found, read;
  for (const auto &[key, group] : cache.model(db, sql, changes, processor, only)) {
    if (group.figures) {
      found.emplace(key, *group.figures);
      continue;
    }
    ranked_figures &f = read[key];
    f.runs = group.bins.runs();
    std::set<long long> ranks;
    for (double q : detail::model_quantiles) {
      const auto [low, part] = detail::position_of(q, f.runs);
      ranks.insert(low);
      if (part != 0)
        ranks.insert(low + 1);
    }
    for (long long rank : ranks) {
      const auto at = group.bins.locate(rank);
      if (!at)
        continue;
      const long long in_bin = rank - at->below, from_top = at->runs - 1 - in_bin;
      const double low = histogram::low(at->bin), high = histogram::high(at->bin);
      // Deep inside a crowded bin (1.16 % wide), as the reports' statistics do: interpolated.
      if (std::min(in_bin, from_top) > stepped_within && std::isfinite(low) && std::isfinite(high))
        f.figures.push_back(
            {rank, low + (high - low) * (static_cast<double>(in_bin) + 0.5) / static_cast<double>(at->runs), true});
      else
        wanted.push_back({key, at->bin, rank, std::min(in_bin, from_top), from_top < in_bin});
    }
  }
  const auto add = [&](const wanted_rank &w, double value) {
    read.at(w.key).figures.push_back({w.rank, value, false});
  };
  // Each figure found by stepping along its bin's range of the index from the nearer end: the bin's
  // other figures are neither sent nor sorted, which matters where many runs of a model share a bin.
  if (sqlite) {
    struct rank_read {
      std::string processor, key, where;
      long long threads = 0;
      double low = 0, high = 0, value = 0;
      long long offset = 0;
      soci::indicator ok = soci::i_null;
      soci::statement up, down;
      static std::string text(const char *order)
      {
        return "SELECT value FROM run_headlines WHERE processor = :p AND headline = :h AND threads = :t"
               " AND place = :w AND value >= :low AND value < :high ORDER BY value" +
               std::string(order) + " LIMIT 1 OFFSET :k";
      }
      rank_read(soci::session &s, bool)
          : up((s.prepare << text(""), soci::use(processor), soci::use(key), soci::use(threads), soci::use(where),
                soci::use(low), soci::use(high), soci::use(offset), soci::into(value, ok))),
            down((s.prepare << text(" DESC"), soci::use(processor), soci::use(key), soci::use(threads),
                  soci::use(where), soci::use(low), soci::use(high), soci::use(offset), soci::into(value, ok)))
      {
      }
    };
    rank_read &r = db.kept<rank_read>(sql);
    r.processor = processor;
    for (const wanted_rank &w : wanted) {
      r.key = w.key.key;
      r.threads = w.key.threads;
      r.where = w.key.where;
      r.low = histogram::low(w.bin);
      r.high = histogram::high(w.bin);
      r.offset = w.offset;
      if (one_row(w.from_top ? r.down : r.up) && r.ok == soci::i_ok)
        add(w, r.value);
    }
  } else if (!wanted.empty()) {
    // One statement, kept prepared, the ranks bound as arrays: a round trip each would cost more
    // than the steps.
    struct rank_reads {
      std::string processor, indexes, keys, threads, places, lows, highs, offsets, from_top;
      long long i = 0;
      double value = 0;
      soci::statement st;
      static std::string half(const char *end, const char *order)
      {
        return std::string(" SELECT w.i, h.value FROM wanted w CROSS JOIN LATERAL (SELECT h.value FROM run_headlines h"
                           " WHERE h.processor = :p AND h.headline = w.headline AND h.threads = w.threads"
                           " AND h.place = w.place AND h.value >= w.low AND h.value < w.high AND w.from_top = ") +
               end + " ORDER BY h.value" + order + " LIMIT 1 OFFSET w.k) h";
      }
      rank_reads(soci::session &s, bool)
          : st((s.prepare << "WITH wanted AS (SELECT * FROM unnest(CAST(:i AS BIGINT[]), CAST(:h AS TEXT[]),"
                             " CAST(:t AS BIGINT[]), CAST(:w AS TEXT[]), CAST(:low AS DOUBLE PRECISION[]),"
                             " CAST(:high AS DOUBLE PRECISION[]), CAST(:k AS BIGINT[]), CAST(:top AS BIGINT[]))"
                             " AS w (i, headline, threads, place, low, high, k, from_top))" +
                                 half("0", "") + " UNION ALL" + half("1", " DESC"),
                soci::use(indexes), soci::use(keys), soci::use(threads), soci::use(places), soci::use(lows),
                soci::use(highs), soci::use(offsets), soci::use(from_top), soci::use(processor), soci::use(processor),
                soci::into(i), soci::into(value)))
      {
      }
    };
    std::vector<long long> indexes, threads, offsets, from_top;
    std::vector<std::string> keys, places;
    std::vector<double> lows, highs;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      indexes.push_back(static_cast<long long>(i));
      keys.push_back(wanted[i].key.key);
      threads.push_back(wanted[i].key.threads);
      places.push_back(wanted[i].key.where);
      lows.push_back(histogram::low(wanted[i].bin));
      highs.push_back(histogram::high(wanted[i].bin));
      offsets.push_back(wanted[i].offset);
      from_top.push_back(wanted[i].from_top ? 1 : 0);
    }
    rank_reads &r = db.kept<rank_reads>(sql);
    r.processor = processor;
    r.indexes = postgresql_array(indexes);
    r.keys = postgresql_array(keys);
    r.threads = postgresql_array(threads);
    r.places = postgresql_array(places);
    r.lows = postgresql_array(lows);
    r.highs = postgresql_array(highs);
    r.offsets = postgresql_array(offsets);
    r.from_top = postgresql_array(from_top);
    r.st.execute();
    while (r.st.fetch())
      add(wanted.at(static_cast<std::size_t>(r.i)), r.value);
  }
  for (auto &[key, f] : read) {
    std::sort(f.figures.begin(), f.figures.end(),
              [](const ranked_figures::at_rank &x, const ranked_figures::at_rank &y) { return x.rank < y.rank; });
    found.emplace(key, f);
  }
  cache.keep(processor, changes, read);
  return found;
}

// A headline's counts read for its standing, by a statement kept prepared: on SQLite run once per
// headline, on PostgreSQL once for all, the headlines as arrays. `columns` writes the counts' SQL
// through `value`, which names a wanted headline's value: a placeholder bound to it on SQLite, the
// column of the headlines' arrays on PostgreSQL.
struct headline_counts {
  std::string indexes, keys, threads, places, bins, lows, highs, figures; // PostgreSQL: arrays
  std::string key, place;                                                 // SQLite: one headline
  long long i = 0, thread_count = 0, bin = 0;
  double low = 0, high = 0, figure = 0;
  std::array<long long, 3> counts{};
  soci::statement st;

  template <typename Columns> headline_counts(soci::session &s, bool sqlite, Columns columns) : st(s)
  {
    std::size_t placeholders = 0;
    std::string text;
    const auto value = [&](auto &bound, const char *column) {
      if (!sqlite)
        return std::string("w.") + column;
      st.exchange(soci::use(bound));
      return ":v" + std::to_string(placeholders++);
    };
    // Of `table` (as t), the wanted headline on its threads with its data in its place.
    const auto alike = [&](const char *table) {
      text += " FROM " + std::string(table) + " t WHERE t.headline = " + value(key, "headline");
      text += " AND t.threads = " + value(thread_count, "threads");
      text += " AND t.place = " + value(place, "place");
    };
    columns(text, alike, [&](const char *column) {
      const std::string_view name = column;
      return name == "bin"    ? value(bin, "bin")
             : name == "low"  ? value(low, "low")
             : name == "high" ? value(high, "high")
                              : value(figure, "figure");
    });
    if (!sqlite) {
      for (std::string *array : {&indexes, &keys, &threads, &places, &bins, &lows, &highs, &figures})
        st.exchange(soci::use(*array));
      st.exchange(soci::into(i));
    }
    for (long long &count : counts)
      st.exchange(soci::into(count));
    st.alloc();
    st.prepare(sqlite ? "SELECT " + text
                      : "WITH wanted AS (SELECT * FROM unnest(CAST(:i AS BIGINT[]), CAST(:k AS TEXT[]),"
                        " CAST(:t AS BIGINT[]), CAST(:w AS TEXT[]), CAST(:b AS BIGINT[]),"
                        " CAST(:low AS DOUBLE PRECISION[]), CAST(:high AS DOUBLE PRECISION[]),"
                        " CAST(:v AS DOUBLE PRECISION[]))"
                        " AS w (i, headline, threads, place, bin, low, high, figure)) SELECT w.i, " +
                            text + " FROM wanted w");
    st.define_and_bind();
  }

  // The counts of each of `wanted` (indexes into headlines), by index.
  std::map<std::size_t, std::array<long long, 3>> read(bool sqlite, const std::vector<headline> &headlines,
                                                       const std::vector<std::size_t> &wanted)
  {
    std::map<std::size_t, std::array<long long, 3>> found;
    if (wanted.empty())
      return found;
    if (sqlite) {
      for (std::size_t w : wanted) {
        set(headlines[w]);
        one_row(st);
        found[w] = counts;
      }
      return found;
    }
    std::vector<long long> index_list, thread_list, bin_list;
    std::vector<std::string> key_list, place_list;
    std::vector<double> low_list, high_list, figure_list;
    for (std::size_t w : wanted) {
      set(headlines[w]);
      index_list.push_back(static_cast<long long>(w));
      key_list.push_back(key);
      thread_list.push_back(thread_count);
      place_list.push_back(place);
      bin_list.push_back(bin);
      low_list.push_back(low);
      high_list.push_back(high);
      figure_list.push_back(figure);
    }
    indexes = postgresql_array(index_list);
    keys = postgresql_array(key_list);
    threads = postgresql_array(thread_list);
    places = postgresql_array(place_list);
    bins = postgresql_array(bin_list);
    lows = postgresql_array(low_list);
    highs = postgresql_array(high_list);
    figures = postgresql_array(figure_list);
    st.execute();
    while (st.fetch())
      found[static_cast<std::size_t>(i)] = counts;
    return found;
  }

private:
  void set(const headline &h)
  {
    key = h.key;
    thread_count = static_cast<long long>(h.threads);
    place = h.where;
    bin = bin_of(h.value);
    low = histogram::low(static_cast<int>(bin));
    high = histogram::high(static_cast<int>(bin));
    figure = h.value;
  }
};

// Within the headline's own bin, from the figures' index: {runs below its figure, runs with its
// figure, runs above it}, each counted up to in_bin_counted: one index entry at a time, so that a
// crowd of equal figures costs no more than a few.
constexpr long long in_bin_counted = stepped_within + 1;

struct in_bin_reads : headline_counts {
  in_bin_reads(soci::session &s, bool sqlite)
      : headline_counts(s, sqlite, [](std::string &text, auto alike, auto value) {
          const std::string limit = " LIMIT " + std::to_string(in_bin_counted) + ") c)";
          text += "(SELECT COUNT(*) FROM (SELECT 1";
          alike("run_headlines");
          // One placeholder a statement: on SQLite they are bound in the order they are named.
          text += " AND t.value >= " + value("low");
          text += " AND t.value < " + value("figure");
          text += limit + ", (SELECT COUNT(*) FROM (SELECT 1";
          alike("run_headlines");
          text += " AND t.value = " + value("figure");
          text += limit + ", (SELECT COUNT(*) FROM (SELECT 1";
          alike("run_headlines");
          text += " AND t.value > " + value("figure");
          text += " AND t.value < " + value("high");
          text += limit;
        })
  {
  }
};

// Where each headline stands among the other counted runs with it on as many threads with its data
// in the same place. From the bins; the figures of its own bin are counted where they could move
// the share it beats by more than a point, which a large crowd's bin cannot: then it is about. Of
// the three parts of its bin (below its figure, equal, above), the one not counted is the rest of
// the bin; past two parts of more than in_bin_counted, the rest is split evenly between them and it
// is about.
std::vector<standing> figure_standings(database &db, soci::session &sql, detail::run_bins_cache &cache,
                                       const std::vector<headline> &headlines)
{
  std::map<std::size_t, std::array<long long, 3>> bins; // below its bin, in it, all
  for (std::size_t i = 0; i < headlines.size(); ++i) {
    const headline &h = headlines[i];
    const auto c = cache.of_all({h.key, static_cast<std::int64_t>(h.threads), h.where}, bin_of(h.value));
    bins[i] = {c.below, c.at, c.all};
  }
  std::vector<std::size_t> counted;
  for (const auto &[i, c] : bins) {
    const long long others = c[2] - 1, in_bin_others = c[1] - 1;
    if (others > 0 && in_bin_others * 50 > others)
      counted.push_back(i);
  }
  const auto in_bin = db.kept<in_bin_reads>(sql).read(db.is_sqlite(), headlines, counted);
  std::vector<standing> found(headlines.size());
  for (const auto &[i, c] : bins) {
    const auto [below, same_bin, all_runs] = c;
    standing &s = found[i];
    // This run is among the counted: its own figure is one of its bin's.
    s.others = std::max(0LL, all_runs - 1);
    const bool better_higher = headlines[i].higher_is_better;
    if (const auto exact = in_bin.find(i); exact != in_bin.end()) {
      std::array<long long, 3> parts = exact->second; // below its figure, equal, above
      long long rest = same_bin, open = 0;
      for (long long part : parts) {
        if (part < in_bin_counted)
          rest -= part;
        else
          ++open;
      }
      for (long long &part : parts)
        if (part >= in_bin_counted)
          part = std::max(part, rest / std::max(1LL, open));
      const long long lower = below + parts[0], same = parts[1];
      s.about = open > 1;
      s.tied = s.about && parts[1] >= in_bin_counted ? 0 : std::max(0LL, same - 1);
      s.beaten = better_higher ? lower : all_runs - lower - same;
    } else {
      // Half of the bin's other runs each side: off by at most a point of the share.
      const long long half = std::max(0LL, same_bin - 1) / 2;
      s.beaten = (better_higher ? below : all_runs - below - same_bin) + half;
      s.about = same_bin > 1;
    }
  }
  return found;
}

} // namespace

namespace {

using column_type = row_insert::type;

} // namespace

namespace detail {

struct run_counts::statements {
  long long id = 0, runs = 0, events = 0;
  std::string processor;
  soci::statement take_headlines, count_processor, uncount_processor, drop_processor, count;
  statements(soci::session &sql)
      : take_headlines((sql.prepare << "DELETE FROM run_headlines WHERE run_id = :id", soci::use(id))),
        // The model's latest run is the newest counted one: a run counted again may be older.
        count_processor((sql.prepare << "INSERT INTO run_processors (processor, runs, latest_id) VALUES (:p, :n, :id)"
                                        " ON CONFLICT (processor) DO UPDATE SET runs = run_processors.runs + :n2,"
                                        " latest_id = CASE WHEN run_processors.latest_id > :id2"
                                        " THEN run_processors.latest_id ELSE :id3 END",
                         soci::use(processor), soci::use(runs), soci::use(id), soci::use(runs), soci::use(id),
                         soci::use(id))),
        uncount_processor((sql.prepare << "UPDATE run_processors SET runs = runs - 1, latest_id = COALESCE((SELECT"
                                          " MAX(id) FROM runs WHERE processor = :p AND hidden = 0 AND id <> :id), 0)"
                                          " WHERE processor = :p2",
                           soci::use(processor), soci::use(id), soci::use(processor))),
        drop_processor(
            (sql.prepare << "DELETE FROM run_processors WHERE processor = :p AND runs <= 0", soci::use(processor))),
        count((sql.prepare << "UPDATE run_count SET runs = runs + :n, changes = changes + :e", soci::use(runs),
               soci::use(events)))
  {
  }
};

// What count holds until write: the bins summed, each counted model's runs and newest run, the runs
// taken back.
struct run_counts::held {
  std::map<std::tuple<std::string, long long, std::string, long long>, long long> bins;
  std::map<std::tuple<std::string, std::string, long long, std::string, long long>, long long> model_bins;
  std::map<std::string, std::pair<long long, std::int64_t>> models; // runs, newest id
  std::vector<std::pair<std::string, std::int64_t>> taken_back;     // processor, id
  long long runs = 0, events = 0;
};

run_counts::run_counts(soci::session &sql, bool sqlite)
    : st_(std::make_unique<statements>(sql)), held_(std::make_unique<held>()),
      headline_rows_(sql, sqlite, "run_headlines",
                     {{"run_id", column_type::integer},
                      {"headline", column_type::text},
                      {"threads", column_type::integer},
                      {"place", column_type::text},
                      {"processor", column_type::text},
                      {"value", column_type::real}}),
      // Each bin once a statement (held sums them), as ON CONFLICT needs.
      bin_rows_(sql, sqlite, "run_bins",
                {{"headline", column_type::text},
                 {"threads", column_type::integer},
                 {"place", column_type::text},
                 {"bin", column_type::integer},
                 {"runs", column_type::integer}},
                "ON CONFLICT (headline, threads, place, bin) DO UPDATE SET runs = run_bins.runs + excluded.runs"),
      model_bin_rows_(sql, sqlite, "run_model_bins",
                      {{"processor", column_type::text},
                       {"headline", column_type::text},
                       {"threads", column_type::integer},
                       {"place", column_type::text},
                       {"bin", column_type::integer},
                       {"runs", column_type::integer}},
                      "ON CONFLICT (processor, headline, threads, place, bin) DO UPDATE SET"
                      " runs = run_model_bins.runs + excluded.runs")
{
}

run_counts::~run_counts() = default;

void run_counts::count(std::int64_t run_id, const std::string &processor, const std::vector<headline> &headlines, int n)
{
  held &h = *held_;
  if (n > 0) {
    for (const headline &figure : headlines)
      headline_rows_ << static_cast<long long>(run_id) << figure.key << static_cast<long long>(figure.threads)
                     << figure.where << processor << figure.value;
    auto &model = h.models[processor];
    model.first += n;
    model.second = std::max(model.second, run_id);
  } else {
    h.taken_back.emplace_back(processor, run_id);
  }
  for (const headline &figure : headlines) {
    const auto threads = static_cast<long long>(figure.threads);
    const auto bin = static_cast<long long>(bin_of(figure.value));
    h.bins[{figure.key, threads, figure.where, bin}] += n;
    h.model_bins[{processor, figure.key, threads, figure.where, bin}] += n;
  }
  h.runs += n;
  ++h.events;
}

void run_counts::write()
{
  struct emptied {
    run_counts &c;
    ~emptied() { c.discard(); } // written or failed, not written again
  } afterwards{*this};
  held &h = *held_;
  headline_rows_.run();
  for (const auto &[processor, id] : h.taken_back) {
    st_->id = id;
    st_->take_headlines.execute(true);
  }
  for (const auto &[key, n] : h.bins)
    if (n != 0) {
      const auto &[headline, threads, place, bin] = key;
      bin_rows_ << headline << threads << place << bin << n;
    }
  bin_rows_.run();
  for (const auto &[key, n] : h.model_bins)
    if (n != 0) {
      const auto &[processor, headline, threads, place, bin] = key;
      model_bin_rows_ << processor << headline << threads << place << bin << n;
    }
  model_bin_rows_.run();
  for (const auto &[processor, counted] : h.models) {
    st_->processor = processor;
    st_->runs = counted.first;
    st_->id = counted.second;
    st_->count_processor.execute(true);
  }
  for (const auto &[processor, id] : h.taken_back) {
    st_->processor = processor;
    st_->id = id;
    st_->uncount_processor.execute(true);
    st_->drop_processor.execute(true);
  }
  if (h.events != 0) {
    st_->runs = h.runs;
    st_->events = h.events;
    st_->count.execute(true);
  }
}

void run_counts::discard()
{
  headline_rows_.discard();
  bin_rows_.discard();
  model_bin_rows_.discard();
  *held_ = held{};
}

} // namespace detail

namespace {

// The writer's statements for a run, prepared once on its session; each run binds its values. A new
// run is inserted by one statement, which finds that it is kept already by its digest (then `find`
// gives its id).
struct run_writes {
  std::string digest;
  long long id = 0, hidden = 0;
  soci::indicator found = soci::i_null, has_document = soci::i_null;
  std::string received_at, date, processor, tests, memory, ran_with, document;
  long long threads = 0;
  headline stored_headline;
  long long headline_threads = 0;
  soci::statement find, insert, read_back, read_headlines, set_hidden, remove, remove_tests;
  row_insert test_rows;
  detail::run_counts counts;

  run_writes(soci::session &sql, bool sqlite)
      : find((sql.prepare << "SELECT id FROM runs WHERE digest = :d", soci::use(digest), soci::into(id, found))),
        // As a report's (report_store.cpp): typed casts, and NOT EXISTS so that no id is taken in vain.
        insert((sql.prepare << "INSERT INTO runs (received_at, run_date, processor, threads, tests, memory, ran_with,"
                               " digest, document) SELECT CAST(:r AS TEXT), CAST(:d AS TEXT), CAST(:p AS TEXT),"
                               " CAST(:t AS INTEGER), CAST(:tests AS TEXT), CAST(:memory AS TEXT),"
                               " CAST(:ran_with AS TEXT), CAST(:digest AS TEXT), " +
                                   std::string(sqlite ? ":document" : "CAST(:document AS JSONB)") +
                                   " WHERE NOT EXISTS (SELECT 1 FROM runs WHERE digest = :kept) RETURNING id",
                soci::use(received_at), soci::use(date), soci::use(processor), soci::use(threads), soci::use(tests),
                soci::use(memory), soci::use(ran_with), soci::use(digest), soci::use(document), soci::use(digest),
                soci::into(id))),
        read_back((sql.prepare << "SELECT hidden, processor, " + std::string(sqlite ? "document" : "document::text") +
                                      " FROM runs WHERE id = :id",
                   soci::use(id), soci::into(hidden), soci::into(processor), soci::into(document, has_document))),
        read_headlines((sql.prepare << "SELECT headline, threads, place, value FROM run_headlines WHERE run_id = :id",
                        soci::use(id), soci::into(stored_headline.key), soci::into(headline_threads),
                        soci::into(stored_headline.where), soci::into(stored_headline.value))),
        set_hidden((sql.prepare << "UPDATE runs SET hidden = :h WHERE id = :id", soci::use(hidden), soci::use(id))),
        remove((sql.prepare << "DELETE FROM runs WHERE id = :id", soci::use(id))),
        remove_tests((sql.prepare << "DELETE FROM run_tests WHERE run_id = :id", soci::use(id))),
        test_rows(
            sql, sqlite, "run_tests",
            {{"run_id", column_type::integer}, {"test", column_type::integer}, {"threads", column_type::integer}}),
        counts(sql, sqlite)
  {
  }

  // The run's id, and whether it is new.
  std::pair<long long, bool> store(const run_document &run, const std::string &run_digest, const std::string &received,
                                   const std::vector<headline> &headlines)
  {
    digest = run_digest;
    received_at = received;
    date = run.date.empty() ? received : run.date;
    processor = run.processor;
    threads = static_cast<long long>(run.threads());
    tests = tests_text(run);
    memory = run.memory;
    ran_with = ran_with_text(run);
    document = run.canonical;
    if (!one_row(insert)) {
      if (!one_row(find) || found != soci::i_ok)
        throw soci::soci_error("the run kept already was deleted meanwhile"); // tried again alone
      return {id, false};
    }
    const long long run_id = id;
    for (const run_test &t : run.tests)
      test_rows << run_id << static_cast<long long>(t.test) << static_cast<long long>(t.threads);
    counts.count(run_id, run.processor, headlines, 1);
    return {run_id, true};
  }

  // The rows the batch's runs hold so far.
  void write_held()
  {
    test_rows.run();
    counts.write();
  }

  // Written at once: what a run was counted with is read back, the batch's runs before it written.
  moderation_result moderate(std::int64_t run_id, moderation action)
  {
    write_held();
    id = run_id;
    if (!one_row(read_back) || has_document != soci::i_ok)
      return moderation_result::not_found;
    const bool counted = hidden == 0;
    if ((action == moderation::hide && !counted) || (action == moderation::unhide && counted))
      return moderation_result::already;
    if (counted) {
      // What the run was counted with, whatever reading its document would give now.
      std::vector<headline> stored;
      read_headlines.execute();
      while (read_headlines.fetch()) {
        stored_headline.threads = static_cast<std::size_t>(headline_threads);
        stored.push_back(stored_headline);
      }
      counts.count(run_id, processor, stored, -1);
    } else if (action == moderation::unhide) {
      counts.count(run_id, processor, headlines_of(parse_stored_run(document)), 1);
    }
    write_held();
    id = run_id;
    if (action == moderation::remove) {
      remove_tests.execute(true);
      remove.execute(true);
    } else {
      hidden = action == moderation::hide ? 1 : 0;
      set_hidden.execute(true);
    }
    return moderation_result::done;
  }
};

} // namespace

run_store::run_store(database &db)
    : db_(db), bins_(std::make_unique<detail::run_bins_cache>()), parsed_(std::make_unique<detail::parsed_runs_cache>())
{
}

run_store::~run_store() = default;

run_store::stored run_store::store(const run_document &run, const std::string &received_at,
                                   database::time_point answer_by)
{
  const std::string digest = sha256_hex(run.canonical);
  const std::vector<headline> headlines = headlines_of(run);
  bool created = false;
  // The rows of a batch's runs, written together at its end.
  struct held_rows : database::batch_part {
    run_writes &w;
    explicit held_rows(run_writes &writes) : w(writes) {}
    ~held_rows() override
    {
      w.test_rows.discard(); // what a failed batch held; nothing after finish
      w.counts.discard();
    }
    void finish(soci::session &) override { w.write_held(); }
  };
  const std::int64_t id = db_.write(
      [&](soci::session &sql) -> std::int64_t {
        run_writes &w = db_.kept<run_writes>(sql);
        db_.in_batch<held_rows>(w);
        const auto [id, is_new] = w.store(run, digest, received_at, headlines);
        created = is_new;
        return id;
      },
      answer_by);
  return {id, created};
}

namespace {

// Every run page, comparison and download reads one run's row: kept prepared on each reader's
// session, with its document or, for a run held parsed, without.
template <bool with_document> struct run_row_read {
  long long id = 0, hidden = 0;
  stored_run r;
  std::string digest;
  soci::indicator ok = soci::i_null;
  soci::statement st;
  run_row_read(soci::session &s, bool sqlite)
      : st((s.prepare << "SELECT id, received_at, hidden, digest, " +
                             std::string(!with_document ? "''"
                                         : sqlite       ? "document"
                                                        : "document::text") +
                             " FROM runs WHERE id = :id",
            soci::use(id), soci::into(r.id), soci::into(r.received_at), soci::into(hidden), soci::into(digest),
            soci::into(r.document, ok)))
  {
  }
};

template <bool with_document>
run_row_read<with_document> *read_run_row(database &db, soci::session &sql, std::int64_t id)
{
  auto &k = db.kept<run_row_read<with_document>>(sql);
  k.id = id;
  if (!one_row(k.st) || k.ok != soci::i_ok)
    return nullptr;
  k.r.hidden = k.hidden != 0;
  return &k;
}

} // namespace

std::optional<stored_run> run_store::find(std::int64_t id)
{
  std::optional<stored_run> found;
  db_.read([&](soci::session &sql) {
    if (auto *row = read_run_row<true>(db_, sql, id))
      found = std::move(row->r);
  });
  return found;
}

std::optional<parsed_run> run_store::find_parsed(std::int64_t id)
{
  if (const std::shared_ptr<const detail::kept_run> kept = parsed_->find(id)) {
    std::optional<parsed_run> found;
    bool same_run = false;
    db_.read([&](soci::session &sql) {
      found.reset();
      same_run = false;
      if (auto *row = read_run_row<false>(db_, sql, id)) {
        same_run = row->digest == kept->digest;
        found = parsed_run{id, row->r.received_at, row->r.hidden, {kept, &kept->run}};
      }
    });
    if (same_run)
      return found;
    parsed_->forget(id);
    if (!found)
      return std::nullopt;
  }
  std::optional<stored_run> stored;
  std::string digest;
  db_.read([&](soci::session &sql) {
    stored.reset();
    if (auto *row = read_run_row<true>(db_, sql, id)) {
      stored = std::move(row->r);
      digest = row->digest;
    }
  });
  if (!stored)
    return std::nullopt;
  const auto parsed = std::make_shared<detail::kept_run>(detail::kept_run{digest, parse_stored_run(stored->document)});
  if (stored->document.size() > detail::parsed_runs_cache::smallest_kept_document)
    parsed_->keep(id, parsed);
  return parsed_run{id, std::move(stored->received_at), stored->hidden, {parsed, &parsed->run}};
}

moderation_result run_store::moderate(std::int64_t id, moderation action)
{
  moderation_result result = moderation_result::done;
  db_.write([&](soci::session &sql) -> std::int64_t {
    result = db_.kept<run_writes>(sql).moderate(id, action);
    return id;
  });
  return result;
}

std::vector<run_summary> run_store::search(const run_filter &filter, std::size_t skip, std::size_t count)
{
  std::vector<run_summary> found;
  const bool sorted = !filter.sort.empty();
  // Sorted, the groups read from the cache are those of the transaction's state.
  const auto work = [&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    std::vector<search_sql> parts;
    if (sorted) {
      bins_->catch_up(db_, sql);
      // The figure's groups that the filter takes: their figures come in the order of each one's index.
      const bool own_threads = filter.threads > 0 && filter.sort.rfind("7.", 0) != 0;
      for (const figure_group &g : bins_->groups_of(filter.sort, own_threads ? filter.threads : 0, filter.where))
        parts.push_back(where_of(filter, &g, "_" + std::to_string(parts.size())));
      if (parts.empty())
        return;
    } else {
      parts.push_back(where_of(filter));
    }
    long long limit = static_cast<long long>(count), offset = static_cast<long long>(skip);
    run_summary row;
    long long id = 0, threads = 0, figure_run = 0;
    double figure = 0;
    std::string tests;
    soci::statement st(sql);
    for (search_sql &q : parts)
      bind_search(st, q);
    st.exchange(soci::use(limit, "limit"));
    st.exchange(soci::use(offset, "offset"));
    st.exchange(soci::into(id));
    st.exchange(soci::into(row.received_at));
    st.exchange(soci::into(row.date));
    st.exchange(soci::into(row.processor));
    st.exchange(soci::into(threads));
    st.exchange(soci::into(tests));
    st.exchange(soci::into(row.memory));
    st.exchange(soci::into(row.ran_with));
    const std::string columns = "runs.id, runs.received_at, runs.run_date, runs.processor, runs.threads, runs.tests,"
                                " runs.memory, runs.ran_with";
    if (sorted) {
      // Each group's page of rows from its figures' index, merged in order: a leaderboard reads what
      // it shows, not every run with the figure, nor their rows in runs.
      st.exchange(soci::into(figure));
      st.exchange(soci::into(row.figure_where));
      st.exchange(soci::into(figure_run));
      const std::string order = filter.worst_first == higher_is_better(filter.sort) ? "" : " DESC";
      // A number the program makes, written in: the rows each group gives at most.
      const std::string each = std::to_string(skip + count);
      std::string text;
      for (std::size_t i = 0; i < parts.size(); ++i)
        text += std::string(i == 0 ? "" : " UNION ALL ") + "SELECT * FROM (SELECT " + columns +
                ", h.value, h.place, h.run_id FROM run_headlines h JOIN runs ON runs.id = h.run_id" + parts[i].where +
                " ORDER BY h.value" + order + ", h.run_id DESC LIMIT " + each + ") g" + std::to_string(i);
      execute_once(st, text + " ORDER BY value" + order + ", run_id DESC LIMIT :limit OFFSET :offset");
    } else {
      execute_once(st, "SELECT " + columns + " FROM runs" + parts[0].where +
                           " ORDER BY id DESC LIMIT :limit OFFSET :offset");
    }
    while (st.fetch()) {
      row.id = id;
      row.threads = threads;
      row.tests = tests_of(tests);
      if (sorted)
        row.figure = figure;
      found.push_back(row);
    }
  };
  if (sorted)
    db_.read_together(work);
  else
    db_.read(work);
  return found;
}

std::int64_t run_store::count()
{
  long long runs = 0;
  db_.read([&](soci::session &sql) { sql << "SELECT runs FROM run_count", soci::into(runs); });
  return runs;
}

std::int64_t run_store::changes()
{
  long long changes = 0;
  db_.read([&](soci::session &sql) { sql << "SELECT changes FROM run_count", soci::into(changes); });
  return changes;
}

std::vector<standing> run_store::standings(const std::vector<headline> &headlines, const std::string &processor)
{
  std::vector<standing> found(headlines.size());
  if (headlines.empty())
    return found;
  db_.read_together([&](soci::session &sql) {
    const std::int64_t changes = bins_->catch_up(db_, sql);
    found = figure_standings(db_, sql, *bins_, headlines); // afresh when run again on another server
    std::vector<figure_group> groups;
    for (const headline &h : headlines)
      groups.push_back({h.key, static_cast<std::int64_t>(h.threads), h.where});
    const std::map<figure_group, ranked_figures> model = model_figures(db_, sql, *bins_, changes, processor, &groups);
    for (std::size_t i = 0; i < headlines.size(); ++i) {
      const auto m = model.find(groups[i]);
      const std::optional<double> median = m == model.end() ? std::nullopt : m->second.quantile(0.5);
      if (median) {
        found[i].model_runs = m->second.runs;
        found[i].model_median = *median;
        found[i].model_median_about = m->second.interpolated(0.5);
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
    const std::int64_t changes = bins_->catch_up(db_, sql);
    for (const auto &[group, f] : model_figures(db_, sql, *bins_, changes, processor)) {
      std::array<double, std::size(detail::model_quantiles)> q{};
      bool complete = true, about = false;
      for (std::size_t i = 0; i < q.size(); ++i) {
        const std::optional<double> figure = f.quantile(detail::model_quantiles[i]);
        complete = complete && figure;
        q[i] = figure.value_or(0);
        about = about || f.interpolated(detail::model_quantiles[i]);
      }
      // A group whose figures did not all come (none should miss) is left out, not guessed.
      if (complete)
        found.push_back({group.key, group.threads, group.where, f.runs, q[0], q[1], q[2], q[3], q[4], about});
    }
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

std::vector<processor_figure> run_store::processors_by(const std::string &key, std::int64_t threads,
                                                       const std::string &where, bool lowest_first, std::size_t skip,
                                                       std::size_t count)
{
  std::vector<processor_figure> found;
  db_.read([&](soci::session &sql) {
    found.clear(); // afresh when run again on another server
    std::string headline = key, place = where;
    long long thread_count = threads, limit = static_cast<long long>(count), offset = static_cast<long long>(skip);
    processor_figure row;
    long long row_threads = 0, runs = 0;
    int bin = 0;
    soci::statement st(sql);
    st.exchange(soci::use(headline, "h"));
    if (threads > 0)
      st.exchange(soci::use(thread_count, "t"));
    if (!where.empty())
      st.exchange(soci::use(place, "w"));
    st.exchange(soci::use(limit, "l"));
    st.exchange(soci::use(offset, "o"));
    st.exchange(soci::into(row.processor));
    st.exchange(soci::into(row_threads));
    st.exchange(soci::into(row.where));
    st.exchange(soci::into(bin));
    st.exchange(soci::into(runs));
    // Each group's bins in order with the runs up to each: its median's bin is the first that holds
    // half of them. The models' counts per bin of one headline are read, not their runs.
    execute_once(st, std::string("WITH b AS (SELECT processor, threads, place, bin, SUM(runs) OVER (PARTITION BY"
                                 " processor, threads, place ORDER BY bin ROWS UNBOUNDED PRECEDING) AS upto,"
                                 " SUM(runs) OVER (PARTITION BY processor, threads, place) AS total FROM run_model_bins"
                                 " WHERE headline = :h AND runs > 0") +
                         (threads > 0 ? " AND threads = :t" : "") + (where.empty() ? "" : " AND place = :w") +
                         ") SELECT processor, threads, place, MIN(bin) AS median_bin, MAX(total) FROM b"
                         " WHERE 2 * upto >= total GROUP BY processor, threads, place ORDER BY median_bin" +
                         (lowest_first ? "" : " DESC") + ", processor, threads, place LIMIT :l OFFSET :o");
    while (st.fetch()) {
      row.threads = row_threads;
      row.runs = runs;
      row.about_median = (histogram::low(bin) + histogram::high(bin)) / 2;
      found.push_back(row);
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
    m.pattern = detail::like_pattern(typed);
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

} // namespace collector
