// The database's errors: their names, and the kind of each driver's error.

#include "database_impl.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace collector {


database_error::database_error(kind k, const std::string &detail, std::string explanation)
    : std::runtime_error(std::string(name(k)) + ": " + detail), kind_(k), explanation_(std::move(explanation))
{
}

std::string_view database_error::name(kind k)
{
  switch (k) {
  case kind::disk_full: return "disk full";
  case kind::locked: return "locked";
  case kind::connection_lost: return "connection lost";
  case kind::timeout: return "timeout";
  case kind::other: break;
  }
  return "error";
}

// Counts the failure under its kind and returns the error instead of throwing it, so open_sessions
// can call it for the count alone. The kind is itself the index into errors, so a new enumerator
// needs a slot there.
database_error database::impl::failure(database_error::kind k, const std::string &detail,
                                       const std::string &explanation)
{
  ++errors[static_cast<std::size_t>(k)];
  return database_error(k, detail::one_line(detail), explanation);
}

database_error database::impl::failure(const soci::soci_error &e, soci::session *sql)
{
  return failure(detail::kind_of(e, sql), e.what());
}

} // namespace collector

namespace collector::detail {
namespace {

bool contains(const std::string &text, std::string_view part) { return text.find(part) != std::string::npos; }

} // namespace

// Each control character becomes one space, so "a\r\nb" keeps two between the letters; trailing
// blanks go, and text of blanks alone ends up empty.
std::string one_line(std::string text)
{
  for (char &c : text)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

bool connected(soci::session &sql)
{
  // No backend means the session is closed. An open one is enough for any database but PostgreSQL,
  // and the cast below relies on that name check. PQstatus gives libpq's last known state without
  // asking the server.
  soci::details::session_backend *backend = sql.get_backend();
  if (backend == nullptr)
    return false;
  if (sql.get_backend_name() != "postgresql")
    return true;
  return PQstatus(static_cast<soci::postgresql_session_backend *>(backend)->conn_) == CONNECTION_OK;
}

// The driver's own codes decide first and the message text only after them; sql may be null, which
// skips the look at the session.
database_error::kind kind_of(const soci::soci_error &e, soci::session *sql)
{
  using kind = database_error::kind;
  const std::string message = e.what();
  if (const auto *lite = dynamic_cast<const soci::sqlite3_soci_error *>(&e)) {
    // The low byte of an extended SQLite code is its primary code: 261 & 0xff is 5, busy.
    switch (lite->result() & 0xff) {
    case 13 /* SQLITE_FULL */: return kind::disk_full;
    case 5 /* SQLITE_BUSY */:
    case 6 /* SQLITE_LOCKED */: return kind::locked;
    default: break;
    }
  }
  if (const auto *pg = dynamic_cast<const soci::postgresql_soci_error *>(&e)) {
    const std::string state = pg->sqlstate();
    if (state == "53100")
      return kind::disk_full;
    if (state == "55P03" || state == "40P01")
      return kind::locked;
    if (state == "57014")
      return kind::timeout;
    if (state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03")
      return kind::connection_lost;
  }
  // Tested before the connection, since a connect that timed out also leaves the session
  // unconnected and would otherwise count as connection_lost.
  if (contains(message, "timeout expired"))
    return kind::timeout;
  if (e.get_error_category() == soci::soci_error::connection_error || (sql != nullptr && !connected(*sql)))
    return kind::connection_lost;
  if (contains(message, "database or disk is full") || contains(message, "No space left on device"))
    return kind::disk_full;
  if (contains(message, "database is locked"))
    return kind::locked;
  return kind::other;
}

} // namespace collector::detail
