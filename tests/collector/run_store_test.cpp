// The run store on the backend of the test run (SQLite, or PostgreSQL under with_postgresql.sh):
// a document sent again is the same run, the search's filters, and the ranks and medians that are
// read from the counts kept beside the runs.
#include "histogram.h"
#include "run_store.h"

#include "collector_process.h"
#include "run_document.h"

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <tuple>

namespace {

using namespace collector_test;
using collector::parse_run;

// An empty text or a 0 leaves that condition out. `cpu` matches any part of the model name
// regardless of case, while `processor` must be the whole name.
collector::run_filter filter(std::string cpu, int test, std::int64_t threads, std::string processor = "")
{
  collector::run_filter f;
  f.cpu = std::move(cpu);
  f.test = test;
  f.threads = threads;
  f.processor = std::move(processor);
  return f;
}

// The schema before the runs' counts by threads and place, with the runs it held.
void to_schema_before_runs_alike(collector::database &db)
{
  db.write([](soci::session &sql) -> std::int64_t {
    for (const char *table : {"run_headlines", "run_bins", "run_model_bins"})
      sql << "DROP TABLE " + std::string(table);
    sql << "CREATE TABLE run_figures (run_id BIGINT NOT NULL)";
    sql << "CREATE TABLE run_headlines (run_id BIGINT NOT NULL)";
    sql << "CREATE TABLE run_bins (headline TEXT NOT NULL)";
    sql << "CREATE TABLE run_model_bins (processor TEXT NOT NULL)";
    for (const char *column : {"hidden", "memory", "ran_with"})
      sql << "ALTER TABLE runs DROP COLUMN " + std::string(column);
    sql << "ALTER TABLE run_count DROP COLUMN changes";
    sql << "UPDATE collector_schema SET version = 7";
    return 0;
  });
}

class run_store_test : public ::testing::Test {
protected:
  scratch_directory dir;
  std::string url = fresh_database_url(dir);
  collector::database db{url, 2};
  collector::run_store runs{db};

  // Parses the text as a received document would be and gives a fixed arrival time, so only the
  // document tells two runs apart.
  collector::run_store::stored store(const ordered_json &doc)
  {
    return runs.store(parse_run(doc.dump()), "2026-12-24T12:00:00Z");
  }

  // Stores a new run and gives its headline 6.triad.
  collector::headline stored_triad(const ordered_json &doc)
  {
    EXPECT_TRUE(store(doc).created);
    for (const collector::headline &h : collector::headlines_of(parse_run(doc.dump())))
      if (h.key == "6.triad")
        return h;
    ADD_FAILURE() << "no 6.triad";
    return {};
  }

  std::optional<collector::figure_spread> triad_spread(const std::string &model)
  {
    for (const collector::figure_spread &f : runs.spreads(model))
      if (f.key == "6.triad")
        return f;
    return std::nullopt;
  }
};

TEST_F(run_store_test, TheSameDocumentAgainIsTheRunAlreadyKept)
{
  const ordered_json suite = run_suite_document();
  const auto first = store(suite);
  EXPECT_TRUE(first.created);
  // Other indentation and a later arrival change neither the identity of the run nor its id.
  const auto again = runs.store(parse_run(suite.dump(4)), "2026-12-24T13:00:00Z");
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.id, first.id);
  // A factor of 1.01 changes the figures and nothing else, and that is enough for a new run.
  const auto other = store(run_suite_document("AMD Ryzen 7 7700 8-Core Processor", 16, 1.01));
  EXPECT_TRUE(other.created);
  EXPECT_NE(other.id, first.id);
  // The repeated document added nothing, neither to the total nor to the model's own count below.
  EXPECT_EQ(runs.count(), 2);
  EXPECT_EQ(runs.processor("AMD Ryzen 7 7700 8-Core Processor")->runs, 2);

  const std::optional<collector::stored_run> kept = runs.find(first.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(parse_run(kept->document).canonical, parse_run(suite.dump()).canonical);
  EXPECT_FALSE(runs.find(other.id + 1));
}

TEST_F(run_store_test, SearchesByProcessorTestAndThreadsNewestFirst)
{
  const auto a = store(run_suite_document("Intel(R) Core(TM) i7-1185G7", 8));
  const auto b = store(run_suite_document("AMD EPYC 9654 96-Core Processor", 192));
  const auto c = store(run_test_document(3, 1, 8));      // cpu from the test's own member
  const auto d = store(run_test_document(7, 2, 1, 1.5)); // latency alone
  const auto ids = [&](const collector::run_filter &f, std::size_t skip = 0, std::size_t count = 10) {
    std::vector<std::int64_t> found;
    for (const collector::run_summary &r : runs.search(f, skip, count))
      found.push_back(r.id);
    return found;
  };
  EXPECT_EQ(ids({}), (std::vector<std::int64_t>{d.id, c.id, b.id, a.id}));
  EXPECT_EQ(ids({}, 1, 2), (std::vector<std::int64_t>{c.id, b.id}));
  EXPECT_EQ(ids(filter("epyc", 0, 0)), (std::vector<std::int64_t>{b.id}));
  EXPECT_EQ(ids(filter("core(tm) i7", 0, 0)), (std::vector<std::int64_t>{a.id}));
  EXPECT_EQ(ids(filter("%", 0, 0)), (std::vector<std::int64_t>{}));
  EXPECT_EQ(ids(filter("", 0, 0, "AMD EPYC 9654 96-Core Processor")), (std::vector<std::int64_t>{b.id}));
  EXPECT_EQ(ids(filter("", 0, 0, "AMD EPYC")), (std::vector<std::int64_t>{}));
  EXPECT_EQ(ids(filter("", 3, 0)), (std::vector<std::int64_t>{c.id, b.id, a.id}));
  EXPECT_EQ(ids(filter("", 7, 1)), (std::vector<std::int64_t>{d.id}));
  EXPECT_EQ(ids(filter("", 0, 8)), (std::vector<std::int64_t>{c.id, a.id}));
  const std::vector<collector::run_summary> listed = runs.search(filter("epyc", 0, 0), 0, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].tests, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(listed[0].threads, 192);
  EXPECT_EQ(listed[0].date, "2026-12-24T10:00:00Z");
  EXPECT_EQ(runs.search(filter("", 7, 0), 0, 1).at(0).date, "2026-12-24T12:00:00Z"); // no system: its arrival

  EXPECT_EQ(runs.search(filter("", 3, 8), 0, 1).at(0).ran_with,
            "test 3: -g 0.05, -m 1, AVX2 kernels, 8 threads, data in L3");
}

// A leaderboard: the runs with a figure, best first or worst first, on as many threads and, when
// asked, with the figure's data in one place; the figure and its place with each.
TEST_F(run_store_test, SortsByAFigureBothWays)
{
  // Triad's arrays: 3 x 64 Mb on each of 8 threads in memory, 3 x 1 Mb in the 32 Mb L3.
  const auto slow = store(run_suite_document("model A", 8, 1, 64));
  const auto fast = store(run_suite_document("model B", 8, 3, 64));
  store(run_suite_document("model C", 4, 2, 64));
  const auto in_cache = store(run_suite_document("model D", 8, 2, 1));
  collector::run_filter f = filter("", 0, 8);
  f.sort = "6.triad";
  const auto listed = [&]() {
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const collector::run_summary &r : runs.search(f, 0, 10)) {
      EXPECT_TRUE(r.figure.has_value());
      found.emplace_back(r.id, r.figure_where);
    }
    return found;
  };
  using row = std::pair<std::int64_t, std::string>;
  EXPECT_EQ(listed(), (std::vector<row>{{fast.id, "memory"}, {in_cache.id, "L3"}, {slow.id, "memory"}}));
  f.worst_first = true;
  EXPECT_EQ(listed(), (std::vector<row>{{slow.id, "memory"}, {in_cache.id, "L3"}, {fast.id, "memory"}}));
  f.where = "memory";
  EXPECT_EQ(listed(), (std::vector<row>{{slow.id, "memory"}, {fast.id, "memory"}}));
  f.sort = "7.l1"; // test 7 runs on one thread whatever the run's number
  f.where.clear();
  f.worst_first = false;
  EXPECT_EQ(listed().size(), 3u);
  EXPECT_EQ(listed().front().first, slow.id); // the lowest latency first
}

// A leaderboard's pages over figures of several thread counts and places are those of one order
// over all of them, the same figure on two runs the newer first.
TEST_F(run_store_test, ALeaderboardsPagesMergeEveryGroupInOrder)
{
  struct run {
    int threads;
    double factor;
    std::uint64_t megabytes; // 64: in memory, 1: in L3
  };
  const std::vector<run> stored{{8, 1, 64}, {4, 5, 1}, {8, 3, 1}, {16, 2, 64}, {4, 4, 64}, {8, 6, 64}, {16, 2, 64}};
  std::vector<std::tuple<double, std::int64_t, int, std::string>> figures; // triad, id, threads, where
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ordered_json doc = run_suite_document("model " + std::to_string(i), stored[i].threads, stored[i].factor,
                                          stored[i].megabytes);
    const std::int64_t id = store(doc).id;
    for (const collector::headline &h : collector::headlines_of(parse_run(doc.dump())))
      if (h.key == "6.triad")
        figures.emplace_back(h.value, id, stored[i].threads, h.where);
  }
  for (const std::int64_t threads : {0, 8, 16})
    for (const std::string where : {"", "memory"})
      for (const bool worst_first : {false, true}) {
        collector::run_filter f = filter("", 0, threads);
        f.sort = "6.triad";
        f.where = where;
        f.worst_first = worst_first;
        std::vector<std::pair<double, std::int64_t>> expected; // the highest triad first, then the newest
        for (const auto &[value, id, t, w] : figures)
          if ((threads == 0 || t == threads) && (where.empty() || w == where))
            expected.emplace_back(worst_first ? -value : value, id);
        std::sort(expected.rbegin(), expected.rend());
        for (std::size_t skip = 0; skip < 3; ++skip) {
          std::vector<std::int64_t> want, got;
          for (std::size_t i = skip; i < std::min(expected.size(), skip + 2); ++i)
            want.push_back(expected[i].second);
          for (const collector::run_summary &r : runs.search(f, skip, 2))
            got.push_back(r.id);
          EXPECT_EQ(got, want) << "threads " << threads << ", where " << where << ", worst first " << worst_first
                               << ", from " << skip;
        }
      }
}

TEST_F(run_store_test, RanksAmongRunsOnAsManyThreadsAndMediansOfTheSameModel)
{
  // Five runs of one model on 16 threads with figures 1, 2, ... 5 times the first; one on 4.
  for (int i = 1; i <= 5; ++i)
    store(run_suite_document("model A", 16, i));
  store(run_suite_document("model B", 4, 10));
  const collector::run_document third = parse_run(run_suite_document("model A", 16, 3).dump());
  std::optional<collector::headline> triad, latency;
  for (const collector::headline &h : collector::headlines_of(third)) {
    if (h.key == "6.triad")
      triad = h;
    if (h.key == "7.l1")
      latency = h;
  }
  ASSERT_TRUE(triad && latency);
  const collector::standing s = runs.standings({*triad}, "model A").at(0);
  EXPECT_EQ(s.others, 4);
  EXPECT_EQ(s.beaten, 2);
  EXPECT_EQ(s.tied, 0);
  EXPECT_EQ(s.model_runs, 5);
  EXPECT_DOUBLE_EQ(s.model_median, triad->value);
  // Latency on one thread: all six runs; lower is better, so the third beats the three slower.
  const collector::standing l = runs.standings({*triad, *latency}, "model B").at(1);
  EXPECT_EQ(l.others, 5);
  EXPECT_EQ(l.beaten, 3);
  EXPECT_EQ(l.model_runs, 1);

  std::map<std::string, collector::figure_spread> spreads;
  for (const collector::figure_spread &f : runs.spreads("model A"))
    spreads[f.key] = f;
  const collector::figure_spread &t = spreads.at("6.triad");
  EXPECT_EQ(t.runs, 5);
  EXPECT_DOUBLE_EQ(t.median, triad->value);
  EXPECT_LT(t.min, t.p25);
  EXPECT_LT(t.p75, t.max);

  const std::vector<collector::processor_summary> models = runs.processors(0, 10);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].processor, "model A");
  EXPECT_EQ(models[0].runs, 5);
  EXPECT_EQ(runs.processors_matching("MODEL b", 5).at(0).processor, "model B");
  EXPECT_TRUE(runs.processors_matching("model_", 5).empty());
}

// Among many runs, a figure whose bin holds few of them stands where the bins say, about, off by at
// most a point of the share; among few, its bin's figures are counted and it is exact.
TEST_F(run_store_test, AStandingIsAboutOnlyWhereItsBinCannotMoveItAPoint)
{
  // 120 runs a bin apart (1.2 %), and one more in the 60th's bin.
  std::vector<collector::headline> triads;
  for (int i = 0; i < 120; ++i)
    triads.push_back(stored_triad(run_suite_document("model " + std::to_string(i % 5), 16, std::pow(1.012, i))));
  const collector::headline beside = stored_triad(run_suite_document("model 9", 16, std::pow(1.012, 60) * 1.001));
  ASSERT_EQ(collector::histogram::bin_of(beside.value), collector::histogram::bin_of(triads[60].value));
  const collector::standing s = runs.standings({triads[60]}, "model 0").at(0);
  EXPECT_EQ(s.others, 120);
  EXPECT_TRUE(s.about);
  EXPECT_LE(std::abs(s.beaten - 60), 1); // 60 below it, and one in its bin counted half
  const collector::standing high = runs.standings({triads[119]}, "model 4").at(0);
  EXPECT_FALSE(high.about); // alone in its bin
  EXPECT_EQ(high.beaten, 120);
}

// A hidden run takes back what it was counted with, even where its document would now be read
// otherwise (here its lines' places changed under it): the others' counts are left as they were.
TEST_F(run_store_test, AHiddenRunTakesBackWhatItWasCountedWith)
{
  const collector::headline alone = stored_triad(run_suite_document("model A", 8, 1, 64));
  const std::int64_t other = store(run_suite_document("model A", 8, 2, 64)).id;
  ordered_json reread = ordered_json::parse(runs.find(other)->document);
  for (ordered_json &test : reread["tests"])
    for (ordered_json &line : test["lines"])
      line["where"] = "L1";
  const std::string text = reread.dump();
  db.write([&](soci::session &sql) -> std::int64_t {
    const long long id = other;
    sql << "UPDATE runs SET document = " + std::string(db.is_sqlite() ? ":d" : "CAST(:d AS JSONB)") + " WHERE id = :id",
        soci::use(text), soci::use(id);
    return 0;
  });
  EXPECT_EQ(runs.standings({alone}, "model A").at(0).others, 1);
  EXPECT_EQ(runs.moderate(other, collector::moderation::hide), collector::moderation_result::done);
  const collector::standing after = runs.standings({alone}, "model A").at(0);
  EXPECT_EQ(after.others, 0);
  EXPECT_EQ(after.model_runs, 1);
  EXPECT_EQ(runs.processor("model A")->runs, 1);
  EXPECT_EQ(runs.count(), 1);
}

// Runs committed in one batch are counted as if stored one by one: their bins summed, and a run
// hidden in the batch that stored it taken back from them.
TEST_F(run_store_test, RunsOfOneBatchAreCountedAsOneByOne)
{
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> writes;
  // The writer held, so that the writes after it wait together for one batch.
  writes.emplace_back([&] { db.write([&](soci::session &) -> std::int64_t { return released.wait(), 0; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const auto &[model, factor] :
       {std::pair{"model A", 1.0}, std::pair{"model A", 2.0}, std::pair{"model A", 2.0}, std::pair{"model B", 3.0}}) {
    ordered_json doc = run_suite_document(model, 16, factor);
    doc["tests"][0]["lines"][0]["repeats"] = 100 + static_cast<int>(writes.size()); // each its own
    writes.emplace_back([this, doc] { EXPECT_TRUE(store(doc).created); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // queued in this order: ids 1 to 4
  }
  writes.emplace_back([&] { EXPECT_EQ(runs.moderate(1, collector::moderation::hide), collector::moderation_result::done); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  for (std::thread &w : writes)
    w.join();

  EXPECT_EQ(runs.count(), 3);
  EXPECT_EQ(runs.processor("model A")->runs, 2);
  EXPECT_EQ(runs.processor("model B")->runs, 1);
  const std::optional<collector::figure_spread> a = triad_spread("model A"), b = triad_spread("model B");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->runs, 2);
  EXPECT_DOUBLE_EQ(a->min, a->max); // the two runs of factor 2 alone
  const collector::headline triad = stored_triad(run_suite_document("model A", 16, 1));
  const collector::standing s = runs.standings({triad}, "model A").at(0);
  EXPECT_EQ(s.others, 3); // two of model A and one of model B, on as many threads
  EXPECT_EQ(s.model_runs, 3);
}

// Within a crowded bin the figures below, equal to and above a run's are each counted up to a few
// dozen, the bin's count giving the third: 150 equal figures are exact at any size; a figure with
// more than that many of the bin's both below and above it is about, the rest split evenly.
TEST_F(run_store_test, AStandingInACrowdedBinCountsAtMostTwoOfItsParts)
{
  const auto dated = [](ordered_json doc, int i) {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    doc["system"]["date"] = "2026-12-01T" + two(i / 60) + ":" + two(i % 60) + ":00Z";
    return doc;
  };
  std::optional<collector::headline> equal;
  for (int i = 0; i < 150; ++i)
    equal = stored_triad(dated(run_suite_document("equal", 16, 1), i));
  const collector::headline faster = stored_triad(run_suite_document("equal", 16, 1.001)); // same bin
  const collector::headline slower = stored_triad(run_suite_document("equal", 16, 0.999));
  ASSERT_EQ(collector::histogram::bin_of(faster.value), collector::histogram::bin_of(equal->value));
  ASSERT_EQ(collector::histogram::bin_of(slower.value), collector::histogram::bin_of(equal->value));
  const collector::standing s = runs.standings({*equal}, "equal").at(0);
  EXPECT_FALSE(s.about);
  EXPECT_EQ(s.others, 151);
  EXPECT_EQ(s.tied, 149);
  EXPECT_EQ(s.beaten, 1);
  const collector::standing top = runs.standings({faster}, "equal").at(0);
  EXPECT_FALSE(top.about);
  EXPECT_EQ(top.beaten, 151);
  EXPECT_EQ(top.tied, 0);

  std::vector<collector::headline> spread;
  for (int i = 0; i < 200; ++i)
    spread.push_back(stored_triad(run_suite_document("spread", 8, 2 + i * 0.00001)));
  ASSERT_EQ(collector::histogram::bin_of(spread.front().value), collector::histogram::bin_of(spread.back().value));
  const collector::standing middle = runs.standings({spread[100]}, "spread").at(0);
  EXPECT_TRUE(middle.about);
  EXPECT_EQ(middle.others, 199);
  EXPECT_LE(std::abs(middle.beaten - 100), 1);
  const collector::standing near_end = runs.standings({spread[20]}, "spread").at(0);
  EXPECT_FALSE(near_end.about); // 20 below it: counted, the rest above
  EXPECT_EQ(near_end.beaten, 20);
}

// A model's quantiles are exact where its figures share a bin (1.16 % wide) or are equal, for
// odd and even counts: each compared with the figures themselves.
TEST_F(run_store_test, AModelsQuantilesAreExactWhereItsFiguresShareABin)
{
  const std::vector<std::vector<double>> cases{
      {1},
      {1, 1.001},
      {1, 1.001, 1.001, 1.002, 3},
      {0.5, 1, 1.0005, 1.001, 1.002, 1.002, 2, 2.001},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::string model = "model " + std::to_string(c);
    std::vector<double> figures;
    std::optional<collector::headline> last;
    for (std::size_t i = 0; i < cases[c].size(); ++i) {
      ordered_json doc = run_suite_document(model, 16, cases[c][i]);
      doc["system"]["date"] = "2026-12-" + std::to_string(10 + i) + "T10:00:00Z"; // equal figures, two runs
      last = stored_triad(doc);
      figures.push_back(last->value);
    }
    std::sort(figures.begin(), figures.end());
    const auto at = [&](double q) {
      const double position = q * static_cast<double>(figures.size() - 1);
      const auto low = static_cast<std::size_t>(position);
      const double part = position - static_cast<double>(low);
      return part == 0 ? figures[low] : figures[low] + (figures[low + 1] - figures[low]) * part;
    };
    const std::optional<collector::figure_spread> triad = triad_spread(model);
    ASSERT_TRUE(triad) << model;
    EXPECT_EQ(triad->runs, static_cast<std::int64_t>(figures.size())) << model;
    EXPECT_DOUBLE_EQ(triad->min, at(0)) << model;
    EXPECT_DOUBLE_EQ(triad->p25, at(0.25)) << model;
    EXPECT_DOUBLE_EQ(triad->median, at(0.5)) << model;
    EXPECT_DOUBLE_EQ(triad->p75, at(0.75)) << model;
    EXPECT_DOUBLE_EQ(triad->max, at(1)) << model;
    const collector::standing s = runs.standings({*last}, model).at(0);
    EXPECT_EQ(s.model_runs, static_cast<std::int64_t>(figures.size())) << model;
    EXPECT_DOUBLE_EQ(s.model_median, at(0.5)) << model;
    EXPECT_FALSE(s.model_median_about) << model;
    EXPECT_FALSE(triad->about) << model;
  }
}

// Where many runs of a model share a bin, a quantile deep inside it is interpolated within the
// bin (1.16 % wide) instead of stepped to: those within 64 of an end of the bin stay exact.
TEST_F(run_store_test, AQuantileDeepInACrowdedBinIsInterpolatedWithinIt)
{
  const std::string model = "crowded";
  std::vector<double> figures;
  std::optional<collector::headline> last;
  for (int i = 0; i < 150; ++i) {
    last = stored_triad(run_suite_document(model, 16, 1 + i * 0.00001));
    figures.push_back(last->value);
  }
  std::sort(figures.begin(), figures.end());
  ASSERT_EQ(collector::histogram::bin_of(figures.front()), collector::histogram::bin_of(figures.back()));
  const std::optional<collector::figure_spread> triad = triad_spread(model);
  ASSERT_TRUE(triad);
  EXPECT_DOUBLE_EQ(triad->min, figures.front());
  EXPECT_DOUBLE_EQ(triad->max, figures.back());
  // Rank 37.25 of 150: 37 and 38 places from the bin's lower end.
  EXPECT_DOUBLE_EQ(triad->p25, figures[37] + (figures[38] - figures[37]) * 0.25);
  const double median = (figures[74] + figures[75]) / 2;
  const int bin = collector::histogram::bin_of(median);
  EXPECT_GE(triad->median, collector::histogram::low(bin));
  EXPECT_LT(triad->median, collector::histogram::high(bin));
  EXPECT_DOUBLE_EQ(runs.standings({*last}, model).at(0).model_median, triad->median);
  EXPECT_TRUE(triad->about); // and the pages say so
  EXPECT_TRUE(runs.standings({*last}, model).at(0).model_median_about);
}

// A run's page reads its model's figures on its own thread counts, several groups at once.
TEST_F(run_store_test, AModelsMedianOnARunsPageIsOfItsOwnThreadCount)
{
  for (int i = 1; i <= 3; ++i)
    store(run_suite_document("model A", 16, i));
  store(run_suite_document("model A", 4, 10));
  const auto triad_of = [](int threads, int factor) {
    const collector::run_document run = parse_run(run_suite_document("model A", threads, factor).dump());
    for (const collector::headline &h : collector::headlines_of(run))
      if (h.key == "6.triad")
        return h;
    throw std::runtime_error("no triad");
  };
  const collector::headline on16 = triad_of(16, 2), on4 = triad_of(4, 10);
  const std::vector<collector::standing> s = runs.standings({on16, on4}, "model A");
  EXPECT_EQ(s.at(0).model_runs, 3);
  EXPECT_DOUBLE_EQ(s.at(0).model_median, on16.value);
  EXPECT_EQ(s.at(1).model_runs, 1);
  EXPECT_DOUBLE_EQ(s.at(1).model_median, on4.value);
}

// The ranks and a model's quantiles held in memory after a page follow every change, whichever
// collector makes it: a run stored, hidden, shown again or deleted through another one, and a run
// of another model.
TEST_F(run_store_test, RanksAndMediansFollowChangesMadeThroughAnotherCollector)
{
  collector::database other_db{url, 1};
  collector::run_store other{other_db};
  const collector::headline first = stored_triad(run_suite_document("model A", 8, 1, 64));
  const collector::headline second = stored_triad(run_suite_document("model A", 8, 2, 64));
  const auto triad_of = [](const ordered_json &doc) {
    for (const collector::headline &h : collector::headlines_of(parse_run(doc.dump())))
      if (h.key == "6.triad")
        return h.value;
    return 0.0;
  };
  const auto store_elsewhere = [&](const ordered_json &doc) {
    return other.store(parse_run(doc.dump()), "2026-12-24T12:00:00Z").id;
  };
  const ordered_json third_doc = run_suite_document("model A", 8, 4, 64);
  const ordered_json fourth_doc = run_suite_document("model A", 8, 8, 64);
  const std::int64_t third = store_elsewhere(third_doc);
  const double third_triad = triad_of(third_doc), fourth_triad = triad_of(fourth_doc);
  struct step {
    const char *what;
    std::function<void()> change;
    std::int64_t others, model_runs;
    double median, max;
  };
  const std::vector<step> steps{
      {"as stored", [] {}, 2, 3, second.value, third_triad},
      {"hidden", [&] { other.moderate(third, collector::moderation::hide); }, 1, 2, (first.value + second.value) / 2,
       second.value},
      {"shown again", [&] { other.moderate(third, collector::moderation::unhide); }, 2, 3, second.value, third_triad},
      {"another model's run", [&] { store_elsewhere(run_suite_document("model B", 8, 3, 64)); }, 3, 3, second.value,
       third_triad},
      {"the model's next run", [&] { store_elsewhere(fourth_doc); }, 4, 4, (second.value + third_triad) / 2,
       fourth_triad},
      {"deleted", [&] { other.moderate(third, collector::moderation::remove); }, 3, 3, second.value, fourth_triad},
  };
  for (const step &s : steps) {
    s.change();
    const collector::standing at = runs.standings({first}, "model A").at(0);
    EXPECT_EQ(at.others, s.others) << s.what;
    EXPECT_EQ(at.beaten, 0) << s.what;
    EXPECT_EQ(at.model_runs, s.model_runs) << s.what;
    EXPECT_DOUBLE_EQ(at.model_median, s.median) << s.what;
    const std::optional<collector::figure_spread> spread = triad_spread("model A");
    ASSERT_TRUE(spread) << s.what;
    EXPECT_EQ(spread->runs, s.model_runs) << s.what;
    EXPECT_DOUBLE_EQ(spread->median, s.median) << s.what;
    EXPECT_DOUBLE_EQ(spread->max, s.max) << s.what;
  }
}

// The counts of runs kept before figures were compared by threads and place are made once at start,
// from the documents.
TEST_F(run_store_test, AnEarlierDatabasesCountsAreMadeAtStart)
{
  for (double factor : {1.0, 1.001, 2.0, 4.0})
    store(run_suite_document("model A", 16, factor));
  const std::vector<collector::figure_spread> before = runs.spreads("model A");
  to_schema_before_runs_alike(db);
  collector::database reopened(url, 1);
  collector::run_store again(reopened);
  const std::vector<collector::figure_spread> after = again.spreads("model A");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(after[i].runs, 4);
    EXPECT_DOUBLE_EQ(after[i].median, before[i].median) << after[i].key;
  }
}

// Counting the runs at start is a page of runs a transaction: a collector stopped midway counts,
// at its next start, the runs after the last one counted, and only those.
TEST_F(run_store_test, RunsLeftUncountedAtAStopAreCountedAtTheNextStart)
{
  for (double factor : {1.0, 2.0})
    store(run_suite_document("model A", 16, factor));
  db.write([](soci::session &sql) -> std::int64_t {
    sql << "INSERT INTO runs (received_at, run_date, processor, threads, tests, digest, document)"
           " SELECT received_at, run_date, processor, threads, tests, digest || 'again', document FROM runs";
    long long last = 0;
    sql << "SELECT MIN(id) + 1 FROM runs", soci::into(last);
    sql << "CREATE TABLE runs_to_count (after_id BIGINT NOT NULL)";
    sql << "INSERT INTO runs_to_count (after_id) VALUES (:id)", soci::use(last);
    return 0;
  });
  collector::database reopened(url, 1);
  collector::run_store again(reopened);
  for (const collector::figure_spread &f : again.spreads("model A"))
    EXPECT_EQ(f.runs, 4) << f.key;
  EXPECT_EQ(again.processor("model A")->runs, 4);
  collector::database third(url, 1);
  EXPECT_EQ(collector::run_store(third).processor("model A")->runs, 4); // counted once
}

// Runs counted when four threads' L3 figure was a block their data kept in memory: counted anew at
// start, each figure in its level, a hidden run left out.
TEST_F(run_store_test, RunsCountedWithTheLevelsBeforeAreCountedAnewInTheirLevels)
{
  store(run_suite_document("model A", 4, 1, 128));
  const std::int64_t hidden = store(run_suite_document("model A", 4, 2, 128)).id;
  ASSERT_EQ(runs.moderate(hidden, collector::moderation::hide), collector::moderation_result::done);
  db.write([](soci::session &sql) -> std::int64_t {
    for (const char *table : {"run_headlines", "run_bins", "run_model_bins"})
      sql << "UPDATE " + std::string(table) + " SET place = 'memory' WHERE headline LIKE '%.l3'";
    sql << "UPDATE collector_schema SET version = 9";
    return 0;
  });
  collector::database reopened(url, 1);
  collector::run_store again(reopened);
  std::size_t levels = 0;
  for (const collector::figure_spread &f : again.spreads("model A")) {
    if (f.key.size() > 3 && f.key.substr(f.key.size() - 3) == ".l3") {
      EXPECT_EQ(f.where, "L3") << f.key;
      ++levels;
    }
    EXPECT_EQ(f.runs, 1) << f.key;
  }
  EXPECT_EQ(levels, 5u); // the four mark tests and the load latency
  EXPECT_EQ(again.processor("model A")->runs, 1);
}

// A database of the schema before: its runs read as they did, a run stored after it is migrated is
// counted with them, and on PostgreSQL the documents from then on are compressed by lz4, those
// before staying as they were.
TEST_F(run_store_test, ADatabaseOfTheSchemaBeforeKeepsItsRunsAndCountsNewOnesWithThem)
{
  const bool sqlite = db.is_sqlite();
  db.write([&](soci::session &sql) -> std::int64_t {
    sql << "CREATE INDEX runs_date ON runs (run_date)";
    if (sqlite)
      sql << "CREATE INDEX run_tests_test ON run_tests (test, run_id)";
    else
      sql << "ALTER TABLE runs ALTER COLUMN document SET COMPRESSION pglz";
    sql << "UPDATE collector_schema SET version = 8";
    return 0;
  });
  const std::int64_t before = store(run_suite_document("model A", 16, 1)).id;
  const std::optional<collector::stored_run> stored = runs.find(before);
  ASSERT_TRUE(stored.has_value());

  collector::database reopened(url, 1);
  collector::run_store again(reopened);
  const std::int64_t after = again.store(parse_run(run_suite_document("model A", 16, 2).dump()), "2026-12-25T12:00:00Z").id;
  EXPECT_EQ(again.find(before)->document, stored->document);
  EXPECT_EQ(again.processor("model A")->runs, 2);
  for (const collector::figure_spread &f : again.spreads("model A"))
    EXPECT_EQ(f.runs, 2) << f.key;
  reopened.write([&](soci::session &sql) -> std::int64_t {
    int indexes = 0;
    sql << (sqlite ? "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('runs_date', 'run_tests_test')"
                   : "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'runs_date'"),
        soci::into(indexes);
    EXPECT_EQ(indexes, 0);
    if (!sqlite)
      for (const auto &[id, method] : {std::pair{before, "pglz"}, std::pair{after, "lz4"}}) {
        std::string used;
        const long long run = id;
        sql << "SELECT pg_column_compression(document) FROM runs WHERE id = :id", soci::use(run), soci::into(used);
        EXPECT_EQ(used, method) << "run " << id;
      }
    return 0;
  });
}

// A stored run that no longer reads as one stops the start, named by its id, with why.
TEST_F(run_store_test, ARunThatNoLongerReadsStopsTheStartByItsId)
{
  const std::int64_t id = store(run_suite_document("model A", 16, 1)).id;
  store(run_suite_document("model A", 16, 2));
  to_schema_before_runs_alike(db);
  db.write([&](soci::session &sql) -> std::int64_t {
    const long long broken = id;
    sql << "UPDATE runs SET document = " + std::string(db.is_sqlite() ? "'{}'" : "CAST('{}' AS JSONB)") +
               " WHERE id = :id",
        soci::use(broken);
    return 0;
  });
  try {
    collector::database reopened(url, 1);
    ADD_FAILURE() << "started";
  } catch (const collector::database_error &e) {
    EXPECT_NE(std::string(e.what()).find("run " + std::to_string(id) + " no longer reads as a run"),
              std::string::npos)
        << e.what();
  }
}

// What a processor is called reaches the counts made at start as it was sent, quotes, braces and
// backslashes too: it is bound, not written into the statement.
TEST_F(run_store_test, AModelsCountsMadeAtStartKeepItsNameAsSent)
{
  const std::string model = "O'Brien \"X\" {1,2} \\ '); DROP TABLE runs; --";
  for (double factor : {1.0, 2.0})
    store(run_suite_document(model, 16, factor));
  to_schema_before_runs_alike(db);
  collector::database reopened(url, 1);
  collector::run_store again(reopened);
  const std::vector<collector::figure_spread> after = again.spreads(model);
  ASSERT_FALSE(after.empty());
  for (const collector::figure_spread &f : after)
    EXPECT_EQ(f.runs, 2) << f.key;
  const std::optional<collector::processor_summary> found = again.processor(model);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->runs, 2);
}

// The writer keeps its statements prepared on its connection; a connection opened anew after the
// server's restart prepares them again, and a run is stored whole or not at all.
TEST_F(run_store_test, GoesOnStoringRunsAfterTheDatabaseServerRestarts)
{
  const char *restart = std::getenv("COLLECTOR_TEST_POSTGRESQL_RESTART");
  if (restart == nullptr)
    GTEST_SKIP() << "a database server is restarted only on PostgreSQL";
  const ordered_json before = run_suite_document("model A", 16, 1);
  const auto first = store(before);
  ASSERT_EQ(std::system(restart), 0);
  std::optional<collector::run_store::stored> after;
  for (int attempt = 0; attempt < 5 && !after; ++attempt) {
    try {
      after = store(run_suite_document("model A", 16, 2));
    } catch (const collector::database_error &e) {
      EXPECT_EQ(e.what_kind(), collector::database_error::kind::connection_lost) << e.what();
    }
  }
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->created);
  EXPECT_EQ(store(before).id, first.id);
  EXPECT_EQ(runs.count(), 2);
  EXPECT_EQ(runs.processor("model A")->runs, 2);
  const auto listed = runs.search(filter("", 0, 0), 0, 10);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].ran_with, listed[1].ran_with);
  EXPECT_EQ(runs.standings(collector::headlines_of(parse_run(before.dump())), "model A").at(0).model_runs, 2);
}

} // namespace
