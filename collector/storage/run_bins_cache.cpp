/*
 * Holds in memory how many runs fall in each bin, among all runs and per processor, and works out
 * quantiles from figures at known ranks. A reader first calls catch_up(), which adds just the new
 * runs when they explain the whole change and otherwise reloads the totals and drops the models.
 * of_all() and groups_of() then answer from the totals, while model() reads a processor's bins on
 * first need and keep() puts figures beside them. One mutex guards the shared maps. The count that
 * catch_up() returns must go to model() and keep() with the same transaction, as it decides
 * whether what was read there still fits the cache.
 */
#include "run_bins_cache.h"

#include "database.h"
#include "histogram.h"

#include <soci/soci.h>

#include <algorithm>
#include <cmath>

namespace collector::detail {

// Keeps the bins sorted, which the walks in below_and_at() and locate() rely on. Adding 4 runs in
// bin 5 to {3: 2 runs, 7: 1 run} inserts between them and brings the total from 3 to 7.
void group_bins::add(int bin, std::int64_t runs)
{
  auto at = std::lower_bound(bins_.begin(), bins_.end(), bin,
                             [](const std::pair<int, std::int64_t> &b, int wanted) { return b.first < wanted; });
  if (at != bins_.end() && at->first == bin)
    at->second += runs;
  else
    at = bins_.insert(at, {bin, runs});
  // A bin whose runs come down to zero is removed, so the walks meet no empty bin.
  if (at->second <= 0)
    bins_.erase(at);
  runs_ += runs;
}

// With {3: 2 runs, 5: 4 runs, 7: 1 run}, bin 5 gives {2, 4}, the empty bin 6 gives {6, 0}, and bin
// 9, past the end, gives {7, 0}.
std::pair<std::int64_t, std::int64_t> group_bins::below_and_at(int bin) const
{
  std::int64_t below = 0;
  for (const auto &[b, runs] : bins_) {
    if (b >= bin)
      return {below, b == bin ? runs : 0};
    below += runs;
  }
  return {below, 0};
}

// With the same bins, ranks 0 and 1 lie in bin 3, ranks 2 to 5 in bin 5 with 2 runs below, and
// rank 6 in bin 7. A negative rank, or one from 7 up, gives nullopt.
std::optional<group_bins::located> group_bins::locate(std::int64_t rank) const
{
  std::int64_t below = 0;
  for (const auto &[bin, runs] : bins_) {
    if (rank >= below && rank < below + runs)
      return located{bin, runs, below};
    below += runs;
  }
  return std::nullopt;
}

// A binary search, so `figures` must be sorted by rank. The pointer leads into that vector and
// lasts until it is changed.
const ranked_figures::at_rank *ranked_figures::find(std::int64_t rank) const
{
  const auto at = std::lower_bound(figures.begin(), figures.end(), rank,
                                   [](const at_rank &f, std::int64_t wanted) { return f.rank < wanted; });
  return at != figures.end() && at->rank == rank ? &*at : nullptr;
}

// Interpolates linearly between two neighbouring ranks. For 4 runs the median is at position 1.5,
// so figures of 10 at rank 1 and 20 at rank 2 give 15.
std::optional<double> ranked_figures::quantile(double q) const
{
  const auto [low, part] = position_of(q, runs);
  const at_rank *low_figure = find(low);
  // On an exact rank the next one is not looked up: for q = 1 it would be past the last figure,
  // and the quantile would be lost.
  const at_rank *high_figure = part == 0 ? low_figure : find(low + 1);
  if (low_figure == nullptr || high_figure == nullptr)
    return std::nullopt;
  return part == 0 ? low_figure->value : low_figure->value + (high_figure->value - low_figure->value) * part;
}

// Looks at the same ranks as quantile(); a missing figure counts as not interpolated.
bool ranked_figures::interpolated(double q) const
{
  const auto [low, part] = position_of(q, runs);
  const at_rank *low_figure = find(low);
  const at_rank *high_figure = part == 0 ? nullptr : find(low + 1);
  return (low_figure != nullptr && low_figure->interpolated) || (high_figure != nullptr && high_figure->interpolated);
}

// Ranks run from 0 to n - 1, so n must be at least 1. For q = 0.25, five figures give exactly rank
// 1, and four give position 0.75, which is low 0 and part 0.75.
quantile_position position_of(double q, std::int64_t n)
{
  const double position = q * static_cast<double>(n - 1);
  const auto low = static_cast<std::int64_t>(std::floor(position));
  return {low, position - static_cast<double>(low)};
}

namespace {

// Read on every page that ranks: kept prepared on each reader's session.
struct change_reads {
  // The statements read and write these members directly: `since` is set before a query runs, and
  // the others are overwritten by each fetch.
  long long changes = 0, since = 0, added = 0, newest = 0;
  std::string processor;
  figure_group group;
  long long threads = 0;
  double value = 0;
  soci::statement count, runs_since, headlines_since;
  change_reads(soci::session &sql, bool)
      : count((sql.prepare << "SELECT changes FROM run_count", soci::into(changes))),
        runs_since((sql.prepare << "SELECT COUNT(*), COALESCE(MAX(id), 0) FROM runs WHERE id > :id AND hidden = 0",
                    soci::use(since), soci::into(added), soci::into(newest))),
        headlines_since((sql.prepare << "SELECT processor, headline, threads, place, value FROM run_headlines"
                                        " WHERE run_id > :id",
                         soci::use(since), soci::into(processor), soci::into(group.key), soci::into(threads),
                         soci::into(group.where), soci::into(value)))
  {
  }
};

} // namespace

// Sessions may see different states: with the cache at 10, one that sees 8 changes nothing and
// gets 8 back, so that model() and keep() can tell it is behind.
std::int64_t run_bins_cache::catch_up(database &db, soci::session &sql)
{
  change_reads &r = db.kept<change_reads>(sql);
  one_row(r.count);
  const std::int64_t changes = r.changes;
  // Held through the database reads below, so that readers arriving together do not each do the
  // same update.
  std::lock_guard<std::mutex> lock(mutex_);
  if (changes > changes_ && !add_new_runs(db, sql, changes))
    reload(sql, changes);
  return changes;
}

// Each change is one run counted or taken back: when as many runs were added since as the count
// of changes grew, and none of them hidden, they are all that changed.
bool run_bins_cache::add_new_runs(database &db, soci::session &sql, std::int64_t changes)
{
  // Nothing has been loaded yet, so there are no totals to add to.
  if (changes_ < 0)
    return false;
  change_reads &r = db.kept<change_reads>(sql);
  r.since = newest_id_;
  one_row(r.runs_since);
  // If the count went from 10 to 13 and three visible runs were added, they are the whole change.
  // If two were added and an older one hidden, 2 is not 3 and everything is reloaded.
  if (r.added != changes - changes_)
    return false;
  // All read before any is added: a connection lost midway leaves the cache as it was.
  struct added_headline {
    std::string processor;
    figure_group group;
    int bin = 0;
  };
  std::vector<added_headline> read;
  r.headlines_since.execute();
  while (r.headlines_since.fetch()) {
    // The thread count is fetched into a separate long long, so it has to be copied into the group
    // after each fetch.
    r.group.threads = r.threads;
    read.push_back({r.processor, r.group, histogram::bin_of(r.value)});
  }
  for (const added_headline &h : read) {
    all_[h.group].add(h.bin, 1);
    // A model not read yet is read whole when a page first needs it.
    if (const auto m = models_.find(h.processor); m != models_.end()) {
      model_group &g = m->second[h.group];
      g.bins.add(h.bin, 1);
      // One more run can shift the ranks, so the figures read earlier no longer fit this group.
      g.figures.reset();
    }
  }
  // At least one run was added here, since catch_up() calls this only when the count has grown, so
  // `newest` is a real id and not the query's fallback of 0.
  newest_id_ = r.newest;
  changes_ = changes;
  return true;
}

// Reads into local variables and replaces the members only after the last query. If one throws,
// the old totals and the old count stay, and the next catch_up() tries again.
void run_bins_cache::reload(soci::session &sql, std::int64_t changes)
{
  std::map<figure_group, group_bins> all;
  figure_group group;
  long long threads = 0, runs = 0, newest = 0;
  int bin = 0;
  soci::statement bins =
      (sql.prepare << "SELECT headline, threads, place, bin, runs FROM run_bins WHERE runs > 0", soci::into(group.key),
       soci::into(threads), soci::into(group.where), soci::into(bin), soci::into(runs));
  bins.execute();
  while (bins.fetch()) {
    group.threads = threads;
    all[group].add(bin, runs);
  }
  // Takes hidden runs in as well, so add_new_runs() later looks only at ids above all those
  // present now.
  sql << "SELECT COALESCE(MAX(id), 0) FROM runs", soci::into(newest);
  all_ = std::move(all);
  // Any model may have changed, so all are dropped, and model() reads each again when it is asked
  // for.
  models_.clear();
  newest_id_ = newest;
  changes_ = changes;
}

// A group without an entry gives three zeros rather than an error.
run_bins_cache::counts run_bins_cache::of_all(const figure_group &group, int bin)
{
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = all_.find(group);
  if (found == all_.end())
    return {};
  const auto [below, at] = found->second.below_and_at(bin);
  return {below, at, found->second.runs()};
}

namespace {

// A model's bins, read when a page first needs them: kept prepared on each reader's session.
struct model_bins_read {
  std::string processor;
  figure_group group;
  long long threads = 0, runs = 0;
  int bin = 0;
  soci::statement st;
  model_bins_read(soci::session &sql, bool)
      : st((sql.prepare << "SELECT headline, threads, place, bin, runs FROM run_model_bins WHERE processor = :p"
                           " AND runs > 0",
            soci::use(processor), soci::into(group.key), soci::into(threads), soci::into(group.where), soci::into(bin),
            soci::into(runs)))
  {
  }
};

} // namespace

// Returns copies, so the caller can use them without the lock while other threads change the
// cache.
std::map<figure_group, run_bins_cache::model_group> run_bins_cache::model(database &db, soci::session &sql,
                                                                          std::int64_t changes,
                                                                          const std::string &processor,
                                                                          const std::vector<figure_group> *only)
{
  std::unique_lock<std::mutex> lock(mutex_);
  auto m = models_.find(processor);
  if (m == models_.end()) {
    // The lock is released during the query so that other readers need not wait for it. The cache
    // may change meanwhile, which is why the count is compared once the lock is taken again.
    lock.unlock();
    std::map<figure_group, model_group> read;
    model_bins_read &r = db.kept<model_bins_read>(sql);
    r.processor = processor;
    r.st.execute();
    while (r.st.fetch()) {
      r.group.threads = r.threads;
      read[r.group].bins.add(r.bin, r.runs);
    }
    for (auto &[group, g] : read)
      g.bins.fit();
    lock.lock();
    // Read where the cache's changes are, it is kept; a reader behind them uses it for its page only.
    if (changes != changes_)
      return select(read, only);
    // If another thread stored this model in the meantime, emplace() leaves that entry in place
    // and returns it, and the one read here is dropped.
    m = models_.emplace(processor, std::move(read)).first;
  }
  return select(m->second, only);
}

std::vector<figure_group> run_bins_cache::groups_of(const std::string &key, std::int64_t threads,
                                                    const std::string &where)
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<figure_group> found;
  // The map is ordered by key, then threads, then place, so a key's groups lie side by side. The
  // walk starts at the lowest possible one and stops at the first other key.
  for (auto g = all_.lower_bound({key, 0, ""}); g != all_.end() && g->first.key == key; ++g)
    if ((threads == 0 || g->first.threads == threads) && (where.empty() || g->first.where == where) &&
        g->second.runs() > 0)
      found.push_back(g->first);
  return found;
}

// A null `only` means every group, while an empty list gives none. Groups without runs are left
// out either way. When `groups` belongs to the cache, the caller must hold the lock.
std::map<figure_group, run_bins_cache::model_group>
run_bins_cache::select(const std::map<figure_group, model_group> &groups, const std::vector<figure_group> *only)
{
  std::map<figure_group, model_group> found;
  if (only == nullptr) {
    for (const auto &[group, g] : groups)
      if (g.bins.runs() > 0)
        found.emplace(group, g);
    return found;
  }
  for (const figure_group &group : *only)
    if (const auto g = groups.find(group); g != groups.end() && g->second.bins.runs() > 0)
      found.emplace(group, g->second);
  return found;
}

// Figures are stored only beside the bins they were read with: the count of changes must be the
// cache's, the model must still be held, and the group must have as many runs as the figures say.
// Anything else is dropped silently.
void run_bins_cache::keep(const std::string &processor, std::int64_t changes,
                          const std::map<figure_group, ranked_figures> &read)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (changes != changes_)
    return;
  const auto m = models_.find(processor);
  if (m == models_.end())
    return;
  for (const auto &[group, figures] : read)
    if (const auto g = m->second.find(group); g != m->second.end() && g->second.bins.runs() == figures.runs)
      g->second.figures = figures;
}

} // namespace collector::detail
