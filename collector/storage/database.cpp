// The database's sessions: opened from the URL, kept and opened again when lost, the readers'
// pool and what is read on it. The writer is in batch_writer.cpp, the schema in schema.cpp, the
// replicas in read_replicas.cpp.

#include "database_impl.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>

namespace collector::detail {

std::string postgresql_conninfo(const std::string &uri)
{
  char *error = nullptr;
  PQconninfoOption *options = PQconninfoParse(uri.c_str(), &error);
  if (options == nullptr) {
    const std::string message = error != nullptr ? one_line(error) : "cannot read the URL";
    PQfreemem(error);
    throw database_error(database_error::kind::other, "bad PostgreSQL URL: " + message);
  }
  std::string conninfo;
  bool timeout_given = false;
  for (const PQconninfoOption *option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr)
      continue;
    timeout_given = timeout_given || std::string_view(option->keyword) == "connect_timeout";
    std::string value;
    for (const char *c = option->val; *c != '\0'; ++c) {
      if (*c == '\'' || *c == '\\')
        value += '\\';
      value += *c;
    }
    conninfo += std::string(conninfo.empty() ? "" : " ") + option->keyword + "='" + value + "'";
  }
  PQconninfoFree(options);
  // Without it, a server that accepts and never answers holds the start for ever.
  if (!timeout_given)
    conninfo += " connect_timeout='" + std::to_string(database::connect_timeout_seconds) + "'";
  return conninfo;
}

long long milliseconds_until(steady::time_point deadline)
{
  return std::max<long long>(1,
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count());
}

} // namespace collector::detail

namespace collector {

database::impl::~impl()
{
  {
    std::lock_guard<std::mutex> lock(writer_mutex);
    stopping = true;
  }
  writer_wake.notify_all();
  if (writer.joinable())
    writer.join();
  {
    std::lock_guard<std::mutex> lock(flush_mutex);
    flusher_stopping = true;
  }
  flush_wake.notify_all();
  if (flusher.joinable())
    flusher.join();
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    watch_stopping = true;
  }
  watch_wake.notify_all();
  if (watcher.joinable())
    watcher.join();
  drop_kept(writer_kept);
  for (kept_map &k : readers.kept)
    drop_kept(k);
  for (const auto &r : replicas)
    for (kept_map &k : r->sessions.kept)
      drop_kept(k);
}

database::impl::kept_map &database::impl::kept_of(const soci::session &sql)
{
  const auto in = [&](session_group &group) -> kept_map * {
    for (std::size_t i = 0; i < group.kept.size(); ++i)
      if (&group.pool.at(i) == &sql)
        return &group.kept[i];
    return nullptr;
  };
  if (kept_map *k = in(readers))
    return *k;
  for (const auto &r : replicas)
    if (kept_map *k = in(r->sessions))
      return *k;
  return writer_kept;
}

void database::impl::open(soci::session &sql, int busy_seconds)
{
  sql.open(*backend, connect + (sqlite() ? " timeout=" + std::to_string(busy_seconds) : ""));
  configure(sql);
}

void database::impl::configure(soci::session &sql) const
{
  if (sqlite()) {
    // Readers never wait for the writer; a commit is on disk before it is answered.
    sql << "PRAGMA journal_mode=WAL";
    sql << "PRAGMA synchronous=FULL";
    // 1 MiB of pages per session, so memory stays level however large the file grows.
    sql << "PRAGMA cache_size=-1024";
    if (&sql == &writer_session) {
      if (log_flushed_apart)
        sql << "PRAGMA synchronous=NORMAL"; // its commits are flushed by flush_loop
      // The writer copies its log into the database file less often, each page once for
      // many commits, and keeps the pages its indexes touch most.
      sql << "PRAGMA wal_autocheckpoint=10000";
      sql << "PRAGMA cache_size=-16384";
    }
  } else {
    sql << "SET statement_timeout = " + std::to_string(work_deadline.count() * 1000);
    // The server's notices ("relation ... already exists, skipping") are not the operator's concern.
    sql << "SET client_min_messages = warning";
  }
}

void database::impl::reopen_if_lost(soci::session &sql, detail::steady::time_point &last_used)
{
  const auto now = detail::steady::now();
  const bool idle = now - last_used > std::chrono::seconds(1);
  last_used = now;
  if (!detail::connected(sql) || (idle && !sql.is_connected()))
    reopen(sql);
}

void database::impl::reopen(soci::session &sql)
{
  drop_kept(kept_of(sql));
  sql.reconnect();
  configure(sql);
}

void database::impl::drop_kept(kept_map &kept)
{
  try {
    kept.clear();
  } catch (const soci::soci_error &) {
    // a statement's release met the lost connection; the server forgets it with that connection
  }
}

database::database(const std::string &url, std::size_t sessions, const std::vector<std::string> &read_urls)
    : impl_(std::make_unique<impl>(sessions))
{
  try {
    if (is_sqlite_url(url)) {
      const std::string path = url.substr(detail::sqlite_scheme.size());
      if (path.empty() || path.find_first_of("\"'") != std::string::npos)
        throw database_error(database_error::kind::other,
                             "an SQLite URL needs a file name without quotes: sqlite:PATH");
      impl_->backend_of = &detail::sqlite_traits;
      // SQLite's count of its own memory takes one lock for the whole process on every allocation,
      // which the request threads then queue for; it must be off before the first connection.
      sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
      impl_->backend = soci::factory_sqlite3();
      impl_->connect = "db=\"" + path + "\"";
      impl_->log_path = path + "-wal";
    } else if (detail::is_postgresql_url(url)) {
      impl_->backend = soci::factory_postgresql();
      impl_->connect = detail::postgresql_conninfo(url);
    } else {
      throw database_error(database_error::kind::other, "the database URL must start with sqlite: or postgresql://");
    }
    if (!read_urls.empty() && impl_->sqlite())
      throw database_error(database_error::kind::other, "read replicas are PostgreSQL's: --db must name PostgreSQL");
    for (const std::string &read_url : read_urls) {
      if (!detail::is_postgresql_url(read_url))
        throw database_error(database_error::kind::other, "a read replica's URL must start with postgresql://");
      impl_->replicas.push_back(std::make_unique<impl::replica>(detail::postgresql_conninfo(read_url), sessions));
    }
    const int busy_seconds = static_cast<int>(work_deadline.count());
    for (std::size_t i = 0; i < sessions; ++i)
      impl_->open(impl_->readers.pool.at(i), busy_seconds);
    impl_->open(impl_->writer_session, busy_seconds);
    detail::migrate(impl_->readers.pool.at(0), *impl_->backend_of);
    if (impl_->sqlite()) {
      std::string mode;
      impl_->writer_session << "PRAGMA journal_mode", soci::into(mode);
      if (mode == "wal") {
        impl_->log_flushed_apart = true;
        impl_->configure(impl_->writer_session);
        impl_->flusher = std::thread([this] { impl_->flush_loop(); });
      }
    }
    impl_->writer = std::thread([this] { impl_->write_loop(); });
    if (!impl_->replicas.empty()) {
      impl_->open(impl_->primary_watch, busy_seconds);
      impl_->watcher = std::thread([this] { impl_->watch_loop(); });
    }
  } catch (const soci::soci_error &e) {
    throw database_error(detail::kind_of(e, nullptr), detail::one_line(e.what()));
  }
}

database::~database() = default;

void database::read(const std::function<void(soci::session &)> &work)
{
  impl_->with_reader([&](soci::session &sql) { work(sql); });
}

bool database::is_sqlite() const { return impl_->sqlite(); }

bool database::is_sqlite_url(const std::string &url) { return url.rfind(detail::sqlite_scheme, 0) == 0; }

void database::ping()
{
  impl_->with_session([](soci::session &sql) {
    int one = 0;
    sql << "SELECT 1", soci::into(one);
  });
}

std::array<std::uint64_t, database_error::kinds> database::errors() const
{
  std::array<std::uint64_t, database_error::kinds> counts{};
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] = impl_->errors[i];
  return counts;
}

void database::read_together(const std::function<void(soci::session &)> &work)
{
  impl_->with_reader([&](soci::session &sql) {
    sql << impl_->backend_of->begin_read_together;
    try {
      work(sql);
      sql << "COMMIT";
    } catch (...) {
      try {
        sql << "ROLLBACK";
      } catch (const soci::soci_error &) {
        // the connection is gone; the transaction with it
      }
      throw;
    }
  });
}

bool one_row(soci::statement &st)
{
  if (!st.execute(true))
    return false;
  while (st.fetch()) {
  }
  return true;
}

std::shared_ptr<void> &database::kept_slot(const soci::session &sql, std::type_index type)
{
  return impl_->kept_of(sql)[type];
}

} // namespace collector
