// The operator's moderation: a report hidden, shown again or deleted, its bins with it.

#include "database_impl.h"

namespace collector {

moderation_result database::moderate(std::int64_t id, moderation action)
{
  return impl_->with_session([&](soci::session &sql) { return impl_->moderate(sql, id, action); });
}

moderation_result database::impl::moderate(soci::session &sql, std::int64_t id, moderation action)
{
  // The row is read, changed and taken in or out of the bins within one transaction, so the count
  // and the bins keep matching the visible reports.
  begin_write(sql);
  try {
    detail::report_row v;
    const long long key = id;
    soci::statement st = detail::select_reports(sql, "WHERE id = :id", key, v);
    st.execute();
    if (!st.fetch()) {
      sql << "ROLLBACK";
      return moderation_result::not_found;
    }
    const bool counted = v.hidden == 0;
    if ((action == moderation::hide && !counted) || (action == moderation::unhide && counted)) {
      sql << "ROLLBACK";
      return moderation_result::already;
    }
    const int hide = action == moderation::hide ? 1 : 0;
    if (action == moderation::remove)
      sql << "DELETE FROM reports WHERE id = :id", soci::use(key);
    else
      sql << "UPDATE reports SET hidden = :h WHERE id = :id", soci::use(hide), soci::use(key);
    // Only visible reports are in the bins: unhiding adds one, hiding or deleting a visible report
    // takes one away, and deleting a hidden one changes nothing, as hiding already took it out.
    const long long n = action == moderation::unhide ? 1 : counted ? -1 : 0;
    detail::bin_changes changes;
    if (n != 0)
      detail::count_report(changes, v.value.content.averages, n);
    // Called even when n is 0, which still raises the version.
    apply_changes(sql, n, changes);
    sql << "COMMIT";
    return moderation_result::done;
  } catch (...) {
    // A ROLLBACK that fails too is swallowed so that the first error reaches the caller.
    try {
      sql << "ROLLBACK";
    } catch (const soci::soci_error &) {
    }
    throw;
  }
}

} // namespace collector
