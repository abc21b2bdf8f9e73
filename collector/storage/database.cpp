// The database's sessions: opened from the URL, kept and opened again when lost, the readers'
// pool and what is read on it. The writer is in batch_writer.cpp, the schema in schema.cpp, the
// replicas in read_replicas.cpp.

#include "database_impl.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

bool database::impl::stop_threads(std::chrono::milliseconds within)
{
  waits_end = detail::steady::now(); // a write waiting for a lock or a frozen server gives up now
  timed_wake.notify_all();
  {
    std::lock_guard<std::mutex> lock(writer_mutex);
    stopping = true;
  }
  writer_wake.notify_all();
  const auto deadline = detail::steady::now() + within;
  // A thread in fdatasync on a frozen disk (the flusher's, or the writer's checkpoint), or a
  // watcher connecting to a frozen server, which nothing ends, is left to it.
  const auto ended = [](std::thread &t, std::future<void> &end, detail::steady::time_point by) {
    if (!t.joinable())
      return true;
    if (end.wait_until(by) != std::future_status::ready) {
      t.detach();
      return false;
    }
    t.join();
    return true;
  };
  if (!ended(writer, writer_ended, deadline))
    return false;
  {
    std::lock_guard<std::mutex> lock(flush_mutex);
    flusher_stopping = true;
  }
  flush_wake.notify_all();
  if (!ended(flusher, flusher_ended, deadline))
    return false;
  {
    std::lock_guard<std::mutex> lock(watch_mutex);
    watch_stopping = true;
  }
  watch_wake.notify_all();
  bool watchers_ended = true;
  const auto watcher_ended = [&](watcher &w) {
    watchers_ended = ended(w.thread, w.ended, w.connecting ? detail::steady::now() : deadline) && watchers_ended;
  };
  watcher_ended(primary_watching);
  for (const auto &r : replicas)
    watcher_ended(r->watching);
  if (!watchers_ended)
    return false;
  {
    std::lock_guard<std::mutex> lock(timed_mutex);
    timer_stopping = true;
  }
  timed_wake.notify_all();
  if (call_timer.joinable())
    call_timer.join();
  return true;
}

// The session's own thread is inside a call on this connection, or none is: the socket is only
// shut, not closed, so its descriptor stays the session's own.
void database::impl::cut(soci::session &sql)
{
  const auto *backend = static_cast<soci::postgresql_session_backend *>(sql.get_backend());
  if (backend != nullptr && backend->conn_ != nullptr && PQsocket(backend->conn_) >= 0)
    ::shutdown(PQsocket(backend->conn_), SHUT_RDWR);
}

database::impl::~impl()
{
  // The server forgets a connection's statements with it: they are not released one by one, a
  // round trip each that a server which stopped answering would never return.
  if (!sqlite()) {
    cut(writer_session);
    for (std::size_t i = 0; i < readers.kept.size(); ++i)
      cut(readers.pool.at(i));
    for (const auto &r : replicas)
      for (std::size_t i = 0; i < r->sessions.kept.size(); ++i)
        cut(r->sessions.pool.at(i));
  }
  drop_kept(writer_kept);
  for (kept_map &k : readers.kept)
    drop_kept(k);
  for (const auto &r : replicas)
    for (kept_map &k : r->sessions.kept)
      drop_kept(k);
  if (log_fd >= 0)
    ::close(log_fd);
}

database::impl::timed_call::timed_call(impl &i, soci::session &sql, detail::steady::time_point until,
                                       const session_group *server)
    : impl_(i), entry_{&sql, until, server}
{
  if (i.sqlite())
    return;
  {
    std::lock_guard<std::mutex> lock(i.timed_mutex);
    i.timed_calls.push_back(&entry_);
  }
  i.timed_wake.notify_one();
}

database::impl::timed_call::~timed_call()
{
  if (impl_.sqlite())
    return;
  std::lock_guard<std::mutex> lock(impl_.timed_mutex);
  impl_.timed_calls.erase(std::find(impl_.timed_calls.begin(), impl_.timed_calls.end(), &entry_));
}

void database::impl::time_calls()
{
  std::unique_lock<std::mutex> lock(timed_mutex);
  while (!timer_stopping) {
    const detail::steady::time_point now = detail::steady::now();
    detail::steady::time_point next = now + std::chrono::seconds(1);
    for (timed *t : timed_calls) {
      const bool unanswered = t->server != nullptr && !t->server->answering;
      const detail::steady::time_point due = unanswered ? now : std::min(t->until, waits_end.load());
      if (due > now)
        next = std::min(next, due);
      else if (!std::exchange(t->cut, true))
        cut(*t->sql); // not opened anew while timed
    }
    timed_wake.wait_until(lock, next);
  }
}

database::impl::session_group &database::impl::server_of(const soci::session &sql)
{
  for (const auto &r : replicas)
    for (std::size_t i = 0; i < r->sessions.kept.size(); ++i)
      if (&r->sessions.pool.at(i) == &sql)
        return r->sessions;
  return readers;
}

void database::impl::stopped_answering(session_group &server)
{
  if (server.answering.exchange(false))
    timed_wake.notify_all(); // the calls waiting on it are cut
}

database_error database::impl::not_answering()
{
  return failure(database_error::kind::timeout,
                 "the database server has not answered within " + std::to_string(unanswered_after.count()) + " ms",
                 "the database server does not answer");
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
  bool lost = !detail::connected(sql);
  if (!lost && idle) {
    // A server that answers takes far less; one that does not is given up as lost, and as not
    // answering, so that it is not connected to again until the watcher finds it answers.
    session_group &server = server_of(sql);
    {
      const timed_call asked(*this, sql, now + unanswered_after, &server);
      lost = !sql.is_connected();
    }
    if (lost && detail::steady::now() - now >= unanswered_after)
      stopped_answering(server);
  }
  if (lost)
    reopen(sql);
}

void database::impl::reopen(soci::session &sql)
{
  // Opening a session may wait for its connect timeout: not once the collector stops.
  if (detail::steady::now() >= waits_end.load())
    throw soci::soci_error("the collector stops");
  session_group &server = server_of(sql);
  if (!server.answering)
    throw not_answering();
  drop_kept(kept_of(sql));
  auto *backend = sqlite() ? nullptr : static_cast<soci::postgresql_session_backend *>(sql.get_backend());
  if (backend == nullptr)
    sql.reconnect();
  else
    connect_anew(*backend, server);
  const timed_call configuring(*this, sql, detail::steady::now() + work_deadline, &server);
  configure(sql);
}

void database::impl::connect_anew(soci::postgresql_session_backend &backend, const session_group &server)
{
  const std::string *conninfo = &connect;
  for (const auto &r : replicas)
    if (&r->sessions == &server)
      conninfo = &r->connect;
  const auto give_up_at = detail::steady::now() + std::chrono::seconds(database::connect_timeout_seconds);
  PGconn *connection = PQconnectStart(conninfo->c_str());
  PostgresPollingStatusType polled = PGRES_POLLING_WRITING; // as libpq asks of a connect just started
  std::string failed;
  while (polled != PGRES_POLLING_OK) {
    const auto now = detail::steady::now();
    if (connection == nullptr || PQstatus(connection) == CONNECTION_BAD || polled == PGRES_POLLING_FAILED)
      failed = connection == nullptr ? "out of memory" : detail::one_line(PQerrorMessage(connection));
    else if (now >= waits_end.load())
      failed = "the collector stops";
    else if (now >= give_up_at)
      failed = "timeout expired";
    else if (!server.answering)
      failed = "the server does not answer";
    if (!failed.empty())
      break;
    // In short slices, so that a server found not answering meanwhile is given up at once.
    pollfd waiting{PQsocket(connection), static_cast<short>(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (::poll(&waiting, 1, 50) > 0)
      polled = PQconnectPoll(connection);
  }
  if (!failed.empty()) {
    PQfinish(connection);
    if (!server.answering)
      throw not_answering();
    throw soci::soci_error("cannot connect to the database server: " + failed);
  }
  PQfinish(backend.conn_);
  backend.conn_ = connection;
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
      impl_->made_new = names_no_sqlite_file(url);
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
    if (!impl_->sqlite())
      impl_->open(impl_->primary_watching.watch, busy_seconds);
    detail::migrate(impl_->readers.pool.at(0), *impl_->backend_of);
    if (impl_->sqlite()) {
      auto *backend = static_cast<soci::sqlite3_session_backend *>(impl_->writer_session.get_backend());
      const sqlite_api::sqlite3_filename file = sqlite_api::sqlite3_db_filename(backend->conn_, "main");
      impl_->file_path = file;
      struct stat status {};
      if (::stat(impl_->file_path.c_str(), &status) == 0)
        impl_->file_inode = status.st_ino;
      std::string mode;
      impl_->writer_session << "PRAGMA journal_mode", soci::into(mode);
      if (mode == "wal") {
        const char *log = sqlite_api::sqlite3_filename_wal(file);
        impl_->log_fd = ::open(log, O_RDONLY | O_CLOEXEC);
        if (impl_->log_fd < 0)
          throw database_error(database_error::kind::other,
                               std::string("cannot open the write-ahead log ") + log + ": " + std::strerror(errno));
        impl_->log_flushed_apart = true;
        impl_->configure(impl_->writer_session);
        impl_->flusher = impl_->start([this] { impl_->flush_loop(); }, impl_->flusher_ended);
      }
    } else {
      impl_->call_timer = std::thread([this] { impl_->time_calls(); });
      impl_->start_watchers();
    }
    impl_->writer = impl_->start([this] { impl_->write_loop(); }, impl_->writer_ended);
  } catch (const soci::soci_error &e) {
    throw database_error(detail::kind_of(e, nullptr), detail::one_line(e.what()));
  }
}

database::~database()
{
  if (!impl_->stop_threads(std::chrono::seconds(1)))
    (void)impl_.release(); // left to the thread held by the disk, which the process's end ends
}

void database::end_waits_within(std::chrono::milliseconds within)
{
  impl_->waits_end = std::min(impl_->waits_end.load(), detail::steady::now() + within);
  impl_->timed_wake.notify_all();
}

bool database::made_new() const { return impl_->made_new; }

bool database::answering() const { return impl_->primary_up && impl_->readers.answering; }

void database::read(const std::function<void(soci::session &)> &work)
{
  impl_->with_reader([&](soci::session &sql) { work(sql); });
}

bool database::is_sqlite() const { return impl_->sqlite(); }

bool database::is_sqlite_url(const std::string &url) { return url.rfind(detail::sqlite_scheme, 0) == 0; }

bool database::names_no_sqlite_file(const std::string &url)
{
  return is_sqlite_url(url) && !std::filesystem::exists(url.substr(detail::sqlite_scheme.size()));
}

void database::check_health()
{
  {
    std::lock_guard<std::mutex> lock(impl_->writer_mutex);
    if (impl_->unsound)
      throw *impl_->unsound;
  }
  if (impl_->sqlite()) {
    struct stat status {};
    if (::stat(impl_->file_path.c_str(), &status) != 0 || status.st_ino != impl_->file_inode)
      throw impl_->failure(database_error::kind::other, "the database file " + impl_->file_path + " is gone",
                           "the database file is gone");
    struct statvfs space {};
    const std::string folder = std::filesystem::path(impl_->file_path).parent_path().string();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0 && space.f_bavail == 0)
      throw impl_->failure(database_error::kind::disk_full, "no space is left beside " + impl_->file_path);
  }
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
