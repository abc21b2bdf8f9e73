#pragma once
// Internal to storage/: the counted runs' bins held in memory, among all runs and per processor
// model (each model's once a page needs it), and each model's figures at the ranks its quantiles
// need once they have been read. A run's page and a processor's page then read no bin: only the
// count of changes to the runs, and what changed since the cache last looked (the runs added
// since, or, after anything else, the bins of all runs again and the models' when next needed).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace soci {
class session;
}

namespace collector {
class database;
}

namespace collector::detail {

// What a figure is compared with: the same headline on as many threads with its data in the same place.
struct figure_group {
  std::string key;
  std::int64_t threads = 0;
  std::string where;
  friend bool operator<(const figure_group &a, const figure_group &b)
  {
    return std::tie(a.key, a.threads, a.where) < std::tie(b.key, b.threads, b.where);
  }
};

// A group's runs per bin, in order of bin: a few bins for a model's group, a few hundred for all
// runs', summed as they are read rather than kept summed (some 30,000 groups at 100,000 runs).
class group_bins {
public:
  void add(int bin, std::int64_t runs);
  // Once read whole: no room kept for bins to come.
  void fit() { bins_.shrink_to_fit(); }
  std::int64_t runs() const { return runs_; }
  // The runs in the bins below `bin`, and in `bin` itself.
  std::pair<std::int64_t, std::int64_t> below_and_at(int bin) const;
  // The bin holding the figure of rank `rank` (0 the smallest), its runs and the runs below it.
  struct located {
    int bin = 0;
    std::int64_t runs = 0, below = 0;
  };
  std::optional<located> locate(std::int64_t rank) const;

private:
  std::vector<std::pair<int, std::int64_t>> bins_; // runs > 0 only
  std::int64_t runs_ = 0;
};

// A model's figures of one group at the ranks its quantiles need (0 the smallest), each read or
// interpolated within its bin.
struct ranked_figures {
  struct at_rank {
    std::int64_t rank = 0;
    double value = 0;
    bool interpolated = false;
  };
  std::int64_t runs = 0;
  std::vector<at_rank> figures; // by rank

  const at_rank *find(std::int64_t rank) const;
  // The quantile q, as the median of an even count is between two ranks; none when a rank it
  // needs did not come.
  std::optional<double> quantile(double q) const;
  // Whether a figure that quantile q needs was interpolated.
  bool interpolated(double q) const;
};

// Where the quantile q of n figures lies: between the ranks low and low + 1, `part` of the way.
struct quantile_position {
  std::int64_t low = 0;
  double part = 0;
};
quantile_position position_of(double q, std::int64_t n);

// The quantiles the pages show of a model's group: the median on a run's page, and the spread on
// the processor's; its figures are read once for all of them.
inline constexpr double model_quantiles[] = {0, 0.25, 0.5, 0.75, 1};

class run_bins_cache {
public:
  // Brings the cache to what `sql`'s transaction sees, when that is later than what it holds (a
  // reader on a replica behind another may see less: the cache keeps the later state). Returns
  // the database's count of changes as `sql` sees it.
  std::int64_t catch_up(database &db, soci::session &sql);

  // A headline's runs among all: {in the bins below `bin`, in `bin`, in all}.
  struct counts {
    std::int64_t below = 0, at = 0, all = 0;
  };
  counts of_all(const figure_group &group, int bin);

  // The groups of headline `key` that hold runs, on `threads` only when it is not 0, in `where` only
  // when it is not empty.
  std::vector<figure_group> groups_of(const std::string &key, std::int64_t threads, const std::string &where);

  // A group of the model, as the cache has it: its bins, and its figures once read.
  struct model_group {
    group_bins bins;
    std::optional<ranked_figures> figures;
  };
  // Every group of the model (only those of `only` when given) with its runs; a model not held yet
  // is read through `sql`, whose transaction saw `changes`.
  std::map<figure_group, model_group> model(database &db, soci::session &sql, std::int64_t changes,
                                            const std::string &processor, const std::vector<figure_group> *only);
  // Keeps figures read through a session that saw `changes`, unless the cache has moved on since.
  void keep(const std::string &processor, std::int64_t changes, const std::map<figure_group, ranked_figures> &read);

private:
  void reload(soci::session &sql, std::int64_t changes);
  static std::map<figure_group, model_group> select(const std::map<figure_group, model_group> &groups,
                                                    const std::vector<figure_group> *only);
  bool add_new_runs(database &db, soci::session &sql, std::int64_t changes);

  std::mutex mutex_;
  std::int64_t changes_ = -1; // none read yet
  std::int64_t newest_id_ = 0;
  std::map<figure_group, group_bins> all_;
  std::map<std::string, std::map<figure_group, model_group>> models_;
};

} // namespace collector::detail
