// The statistics' side of the stored reports: the count and the histogram bins kept with every
// write, and what the statistics read of them in one consistent view.

#include "database_impl.h"
#include "histogram.h"
#include "row_insert.h"

#include <algorithm>

namespace collector::detail {

void count_report(bin_changes &changes, const std::array<double, tests> &averages, long long n)
{
  for (std::size_t t = 0; t < tests; ++t)
    changes[{t, histogram::bin_of(averages[t])}] += n;
}

} // namespace collector::detail

namespace collector {

using detail::average_column;
using detail::tests;

namespace {

// The count and version row, and the bins a write changed: each bin a row, all of them in one
// statement on PostgreSQL.
struct statistics_writes {
  long long added = 0, version = 0;
  soci::statement count;
  row_insert bins;
  statistics_writes(soci::session &sql, bool sqlite)
      : count((sql.prepare << "UPDATE report_count SET reports = reports + :added, changes = changes + 1"
                              " RETURNING changes",
               soci::use(added), soci::into(version))),
        bins(sql, sqlite, "report_histogram",
             {{"test", row_insert::type::integer},
              {"bin", row_insert::type::integer},
              {"reports", row_insert::type::integer},
              {"changed", row_insert::type::integer}},
             "ON CONFLICT (test, bin) DO UPDATE SET reports = report_histogram.reports + excluded.reports,"
             " changed = excluded.changed")
  {
  }
};

} // namespace

void database::impl::apply_changes(soci::session &sql, long long reports_added, const detail::bin_changes &changes)
{
  std::shared_ptr<void> &held = kept_of(sql)[typeid(statistics_writes)];
  if (held == nullptr)
    held = std::make_shared<statistics_writes>(sql, sqlite());
  statistics_writes &w = *static_cast<statistics_writes *>(held.get());
  w.added = reports_added;
  one_row(w.count);
  // A map: each bin once, as one statement's ON CONFLICT needs.
  for (const auto &[where, n] : changes)
    w.bins << static_cast<long long>(where.first) + 1 << static_cast<long long>(where.second) << n << w.version;
  w.bins.run();
}

void statistics_reader::bins_changed_after(
    std::int64_t since, const std::function<void(std::size_t test, int bin, std::int64_t count)> &on_bin)
{
  const long long after = since;
  int test = 0, bin = 0;
  long long count = 0;
  soci::statement st = (sql_.prepare << "SELECT test, bin, reports FROM report_histogram WHERE changed > :since",
                        soci::use(after), soci::into(test), soci::into(bin), soci::into(count));
  st.execute();
  while (st.fetch())
    if (test >= 1 && test <= static_cast<int>(tests))
      on_bin(static_cast<std::size_t>(test - 1), bin, count);
}

// The column's name is made of the test's number, never of a user's text.
std::optional<double> statistics_reader::extreme(std::size_t test, bool highest)
{
  const std::string column = average_column(test);
  double value = 0;
  soci::indicator found = soci::i_null;
  sql_ << "SELECT " + column + " FROM reports WHERE hidden = 0 ORDER BY " + column + (highest ? " DESC" : "") +
              " LIMIT 1",
      soci::into(value, found);
  if (!sql_.got_data() || found != soci::i_ok)
    return std::nullopt;
  return value;
}

std::optional<double> statistics_reader::average_in(std::size_t test, double low, double high, std::int64_t k)
{
  // The outermost bins are open-ended; no average lies beyond the results table anyway.
  constexpr double far = 1e300;
  const double from = std::max(low, -far), to = std::min(high, far);
  const long long skip = k;
  const std::string column = average_column(test);
  double value = 0;
  soci::indicator found = soci::i_null;
  sql_ << "SELECT " + column + " FROM reports WHERE hidden = 0 AND " + column + " >= :low AND " + column +
              " < :high ORDER BY " + column + " LIMIT 1 OFFSET :k",
      soci::use(from), soci::use(to), soci::use(skip), soci::into(value, found);
  if (!sql_.got_data() || found != soci::i_ok)
    return std::nullopt;
  return value;
}

void database::read_statistics(const std::function<void(statistics_reader &)> &read)
{
  read_together([&](soci::session &sql) {
    statistics_reader reader(sql);
    long long reports = 0, version = 0;
    sql << "SELECT reports, changes FROM report_count", soci::into(reports), soci::into(version);
    reader.reports_ = reports;
    reader.version_ = version;
    read(reader);
  });
}

} // namespace collector
