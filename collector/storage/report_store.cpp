// The reports: stored once each (found again by their digest), read by id and newest first.

#include "database_impl.h"
#include "digest.h"

#include <cstdio>

namespace collector::detail {

// The order is a contract: select_reports and database::reports both bind their output variables
// by position, so a column added or moved here has to be added or moved in both.
const std::string report_columns = "id, received_at, hidden, processor, speed, chipset, memory_type, os, average_1, "
                                   "average_2, average_3, average_4, average_5, average_6";

// Returns a copy, since the row is the buffer that the next fetch overwrites. The id and the
// hidden flag are fetched into members of the row itself, so they are laid over the copied value
// here; a nonzero `hidden` becomes true.
stored_report report_row::current() const
{
  stored_report r = value;
  r.id = id;
  r.hidden = hidden != 0;
  return r;
}

// Prepares the query and returns it unexecuted. SOCI binds `param` and the members of `v` by
// reference, so both must outlive the statement, and a caller sets `param` before each execution.
// `rest` has to hold exactly one placeholder, the one for `param`.
soci::statement select_reports(soci::session &sql, const std::string &rest, const long long &param, report_row &v)
{
  auto &f = v.value.content.fields;
  auto &a = v.value.content.averages;
  return (sql.prepare << "SELECT " + report_columns + " FROM reports " + rest, soci::use(param), soci::into(v.id),
          soci::into(v.value.received_at), soci::into(v.hidden), soci::into(f[0]), soci::into(f[1]), soci::into(f[2]),
          soci::into(f[3]), soci::into(f[4]), soci::into(a[0]), soci::into(a[1]), soci::into(a[2]), soci::into(a[3]),
          soci::into(a[4]), soci::into(a[5]));
}

namespace {

// The writer's statements for a report, prepared once on its session: a new report is inserted
// by one statement, which finds that it is kept already by its digest (then `find` gives its id).
struct report_writes {
  // The bound variables are declared before the statements, so they exist when the statements take
  // references to them and are destroyed after them.
  std::string digest, received_at;
  long long id = 0;
  std::array<std::string, ::report::field_count> fields;
  std::array<double, tests> averages{};
  soci::statement find, insert;

  report_writes(soci::session &sql, bool)
      : find((sql.prepare << "SELECT id FROM reports WHERE digest = :d", soci::use(digest), soci::into(id))),
        // Typed casts: a SELECT's parameters take no type from the columns they go to. NOT EXISTS
        // rather than ON CONFLICT, which takes a PostgreSQL id for a report it does not insert.
        insert((sql.prepare << "INSERT INTO reports (received_at, processor, speed, chipset, memory_type, os,"
                               " average_1, average_2, average_3, average_4, average_5, average_6, digest)"
                               " SELECT CAST(:received_at AS TEXT), CAST(:processor AS TEXT), CAST(:speed AS TEXT),"
                               " CAST(:chipset AS TEXT), CAST(:memory_type AS TEXT), CAST(:os AS TEXT),"
                               " CAST(:a1 AS DOUBLE PRECISION), CAST(:a2 AS DOUBLE PRECISION),"
                               " CAST(:a3 AS DOUBLE PRECISION), CAST(:a4 AS DOUBLE PRECISION),"
                               " CAST(:a5 AS DOUBLE PRECISION), CAST(:a6 AS DOUBLE PRECISION), CAST(:digest AS TEXT)"
                               " WHERE NOT EXISTS (SELECT 1 FROM reports WHERE digest = :kept) RETURNING id",
                soci::use(received_at), soci::use(fields[0]), soci::use(fields[1]), soci::use(fields[2]),
                soci::use(fields[3]), soci::use(fields[4]), soci::use(averages[0]), soci::use(averages[1]),
                soci::use(averages[2]), soci::use(averages[3]), soci::use(averages[4]), soci::use(averages[5]),
                soci::use(digest), soci::use(digest), soci::into(id)))
  {
  }
};

// What every report page and the overview read, kept on each reader's session.
struct report_reads {
  // Both statements fetch into the one `row`, so a result has to be copied out with current()
  // before either of them runs again.
  long long id = 0, count = 0;
  report_row row;
  soci::statement by_id, latest;
  report_reads(soci::session &sql, bool)
      : by_id(select_reports(sql, "WHERE id = :id", id, row)),
        latest(select_reports(sql, "WHERE hidden = 0 ORDER BY id DESC LIMIT :n", count, row))
  {
  }
};

} // namespace

// Typed text is to match literally, anywhere in a name and whatever its ASCII case: "A_5%" becomes
// "%a\_5\%%". Bytes outside A to Z keep their value, and an empty text gives "%%".
std::string like_pattern(const std::string &typed)
{
  std::string pattern = "%";
  for (char c : typed) {
    // The backslash is escaped as well, because it is the escape character that the query in
    // reports() names; a typed one would otherwise change the meaning of the character after it.
    if (c == '%' || c == '_' || c == '\\')
      pattern += '\\';
    pattern += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return pattern + "%";
}

} // namespace collector::detail

namespace collector {

// Returns the report's id and whether this call created it. The time of receipt is not part of the
// digest, so the same report sent again later gets the first one's id, and the first time stays.
database::stored_id database::store(const report &r, const std::string &received_at, time_point answer_by)
{
  std::string content;
  // The length before each field keeps different splits of the same text apart: "ab", "c" gives
  // "2:ab", "1:c" where "a", "bc" gives "1:a", "2:bc".
  for (const std::string &field : r.fields)
    content += std::to_string(field.size()) + ":" + field + "\n";
  for (double average : r.averages) {
    // Seventeen significant digits tell any two different doubles apart, so 0.1 is written as
    // 0.10000000000000001. The longest such text has 24 characters, which leaves room for the
    // newline and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g\n", average);
    content += text;
  }
  const std::string digest = sha256_hex(content);
  bool created = false;
  const std::int64_t id = write(
      [&](soci::session &sql) {
        detail::report_writes &w = kept<detail::report_writes>(sql);
        // The function can be run again after a failure, so a true left by an earlier attempt must
        // not survive into one that finds the report kept already.
        created = false;
        w.digest = digest;
        w.received_at = received_at;
        w.fields = r.fields;
        w.averages = r.averages;
        // No row from RETURNING means the digest was there already. That path returns before the
        // counting below, so a repeated report changes neither the bins nor the count.
        if (!one_row(w.insert)) {
          if (!one_row(w.find))
            throw soci::soci_error("the report kept already was deleted meanwhile"); // tried again alone
          return static_cast<std::int64_t>(w.id);
        }
        // The reports of a batch and their bins, written once at its end.
        struct report_counts : batch_part {
          impl &i;
          detail::bin_changes bins;
          long long reports = 0;
          explicit report_counts(impl &writer) : i(writer) {}
          void finish(soci::session &session) override { i.apply_changes(session, reports, bins); }
        };
        // Gathers the counts of the batch's new reports in one object, whose finish() applies them
        // together instead of once per report.
        report_counts &counts = in_batch<report_counts>(*impl_);
        detail::count_report(counts.bins, r.averages, 1);
        ++counts.reports;
        created = true;
        return static_cast<std::int64_t>(w.id);
      },
      answer_by);
  // Reached only when write() returned without throwing, so a failed write is not counted.
  if (created)
    ++impl_->stored;
  return {id, created};
}

// Counts the reports that store() created through this object; repeated ones are left out.
std::uint64_t database::stored_here() const { return impl_->stored; }

// Applies no filter on `hidden`: a hidden report is returned too, with its flag set, and the
// caller decides what to do with it. An unknown id gives nullopt.
std::optional<stored_report> database::find(std::int64_t id)
{
  return impl_->with_reader([&](soci::session &sql) -> std::optional<stored_report> {
    detail::report_reads &r = kept<detail::report_reads>(sql);
    r.id = id;
    if (!one_row(r.by_id))
      return std::nullopt;
    return r.row.current();
  });
}

// Returns one page of the visible reports, newest id first. With skip 20 and count 10 it gives the
// 21st to the 30th match, or fewer at the end of the list.
std::vector<stored_report> database::reports(const std::string &processor, std::size_t skip, std::size_t count)
{
  return impl_->with_reader([&](soci::session &sql) {
    std::vector<stored_report> found;
    detail::report_row row;
    long long limit = static_cast<long long>(count), offset = static_cast<long long>(skip);
    std::string pattern = detail::like_pattern(processor), lower = processor;
    for (char &c : lower)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Either holds the other: "ryzen 7" finds "AMD Ryzen 7 7700", and a processor model's whole
    // name finds the reports that typed part of it (three letters at least, not "i").
    const std::string holds = is_sqlite() ? "instr(:typed, lower(processor)) > 0" : "strpos(:typed, lower(processor)) > 0";
    // Without a processor the text has neither :pattern nor :typed, so the bindings below must
    // follow the same condition.
    const std::string where = processor.empty() ? "WHERE hidden = 0"
                                                : "WHERE hidden = 0 AND (lower(processor) LIKE :pattern ESCAPE '\\'"
                                                  " OR (length(processor) >= 3 AND " +
                                                      holds + "))";
    auto &f = row.value.content.fields;
    auto &a = row.value.content.averages;
    // Assembled step by step because the number of parameters varies. The variables are exchanged
    // before define_and_bind(), which attaches those registered by then.
    soci::statement st(sql);
    if (!processor.empty()) {
      st.exchange(soci::use(pattern, "pattern"));
      st.exchange(soci::use(lower, "typed"));
    }
    st.exchange(soci::use(limit, "limit"));
    st.exchange(soci::use(offset, "offset"));
    // From here the outputs follow the order of report_columns.
    st.exchange(soci::into(row.id));
    st.exchange(soci::into(row.value.received_at));
    st.exchange(soci::into(row.hidden));
    for (std::string &field : f)
      st.exchange(soci::into(field));
    for (double &average : a)
      st.exchange(soci::into(average));
    st.alloc();
    st.prepare("SELECT " + detail::report_columns + " FROM reports " + where +
                   " ORDER BY id DESC LIMIT :limit OFFSET :offset",
               soci::details::st_one_time_query);
    st.define_and_bind();
    // False runs the query without fetching, so the loop's first fetch() gets the first row; with
    // true that row would be fetched here and then overwritten.
    st.execute(false);
    while (st.fetch())
      found.push_back(row.current());
    return found;
  });
}

// Reuses the reader's prepared statement: the limit is set first, then each row is copied out
// before the next fetch replaces it.
std::vector<stored_report> database::latest(std::size_t count)
{
  return impl_->with_reader([&](soci::session &sql) {
    detail::report_reads &r = kept<detail::report_reads>(sql);
    r.count = static_cast<long long>(count);
    std::vector<stored_report> result;
    r.latest.execute();
    while (r.latest.fetch())
      result.push_back(r.row.current());
    return result;
  });
}

} // namespace collector
