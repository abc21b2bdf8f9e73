// Where reads go when the database has streaming replicas: to a replica that keeps up with the
// primary's log, else to the primary; and the thread that asks each server every server_check
// whether it answers (with or without replicas) and how far a replica has replayed.

#include "database_impl.h"

namespace collector {
namespace {

// The position reading_after asks of this thread's reads; 0 for any.
thread_local std::uint64_t position_needed = 0;

// Where a server's log is, in bytes from its start: replayed on a replica, written on the primary.
constexpr const char *log_position = "SELECT CAST((CASE WHEN pg_is_in_recovery() THEN pg_last_wal_replay_lsn()"
                                     " ELSE pg_current_wal_lsn() END) - '0/0' AS BIGINT)";

std::uint64_t position_of(soci::session &sql)
{
  long long position = 0;
  soci::indicator known = soci::i_null;
  sql << log_position, soci::into(position, known);
  return known == soci::i_ok && position > 0 ? static_cast<std::uint64_t>(position) : 0;
}

} // namespace

database::reading_after::reading_after(std::uint64_t position) : before_(position_needed)
{
  position_needed = position;
}

database::reading_after::~reading_after() { position_needed = before_; }

std::uint64_t database::written_position() const { return impl_->replicas.empty() ? 0 : impl_->written.load(); }

std::vector<database::read_source> database::read_sources() const
{
  std::vector<read_source> sources;
  if (impl_->replicas.empty())
    return sources;
  sources.push_back({"primary", impl_->primary_up ? read_source::state::in_use : read_source::state::unavailable, 0,
                     impl_->primary_reads});
  for (std::size_t i = 0; i < impl_->replicas.size(); ++i) {
    const impl::replica &r = *impl_->replicas[i];
    sources.push_back({"replica " + std::to_string(i + 1), r.now, r.behind_bytes, r.reads});
  }
  return sources;
}

database::impl::replica *database::impl::replica_for_reads()
{
  if (replicas.empty())
    return nullptr;
  // In turn among those in use; one that has not replayed the position asked for only when the
  // primary is away.
  const std::size_t first = next_replica++;
  replica *behind_the_position = nullptr;
  for (std::size_t i = 0; i < replicas.size(); ++i) {
    replica &r = *replicas[(first + i) % replicas.size()];
    if (r.now != read_source::state::in_use)
      continue;
    if (r.replayed >= position_needed)
      return &r;
    behind_the_position = &r;
  }
  return primary_up ? nullptr : behind_the_position;
}

void database::impl::lost(replica &r) { r.now = read_source::state::unavailable; }

void database::impl::note_written(soci::session &sql)
{
  if (replicas.empty())
    return;
  try {
    const std::uint64_t now = position_of(sql);
    std::uint64_t known = written;
    while (now > known && !written.compare_exchange_weak(known, now)) {
    }
  } catch (const soci::soci_error &) {
    // The batch is committed; its readers find it on the primary once a later batch says where.
  }
}

bool database::impl::open_sessions(replica &r)
{
  // A replica that was away may have closed them all: every one is opened anew, all leased
  // first so that no reader holds one meanwhile.
  struct leases {
    soci::connection_pool &pool;
    std::vector<std::size_t> held;
    ~leases()
    {
      for (std::size_t position : held)
        pool.give_back(position);
    }
  } leased{r.sessions.pool, {}};
  for (std::size_t i = 0; i < r.sessions.kept.size(); ++i)
    leased.held.push_back(r.sessions.pool.lease());
  const watcher_connect connecting(*this, r.watching);
  if (!connecting.allowed)
    return false;
  try {
    for (std::size_t position : leased.held) {
      soci::session &sql = r.sessions.pool.at(position);
      drop_kept(r.sessions.kept[position]);
      sql.close();
      sql.open(*backend, r.connect);
      configure(sql);
      r.sessions.used[position] = detail::steady::now();
    }
    return true;
  } catch (const soci::soci_error &e) {
    failure(e, nullptr);
    return false;
  }
}

template <typename Ask>
bool database::impl::probe(watcher &by, const std::string &connect, session_group &server, Ask ask)
{
  soci::session &watch = by.watch;
  bool answered = false, held = false;
  for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
    const bool was_open = detail::connected(watch);
    auto asked_at = detail::steady::now();
    try {
      if (!was_open) {
        const watcher_connect connecting(*this, by);
        if (!connecting.allowed)
          break;
        watch.close();
        watch.open(*backend, connect);
        asked_at = detail::steady::now();
      }
      const timed_call asked(*this, watch, asked_at + unanswered_after);
      if (!was_open)
        configure(watch);
      ask(watch);
      answered = true;
    } catch (const soci::soci_error &) {
      // A connection lost since the last look (a restart) is opened again at once; one that let
      // the question wait, or could not be opened, is not tried again now.
      held = detail::steady::now() - asked_at >= unanswered_after;
      if (!was_open || held)
        break;
    }
  }
  if (held)
    stopped_answering(server);
  else
    server.answering = true;
  return answered;
}

void database::impl::watch_primary(log_positions &primary_log)
{
  const auto now = detail::steady::now();
  if (replicas.empty()) {
    primary_up = probe(primary_watching, connect, readers, [](soci::session &sql) {
      int one = 0;
      sql << "SELECT 1", soci::into(one);
    });
    return;
  }
  primary_up = probe(primary_watching, connect, readers,
                     [&](soci::session &sql) { primary_log.emplace_back(now, position_of(sql)); });
  while (primary_log.size() > 1 && primary_log[1].first <= now - replica_lag_allowed)
    primary_log.pop_front();
  const bool judged = primary_up && !primary_log.empty() && primary_log.front().first <= now - replica_lag_allowed;
  primary_log_due = judged ? primary_log.front().second : 0;
  primary_log_now = primary_log.empty() ? 0 : primary_log.back().second;
}

void database::impl::watch_replica(replica &r)
{
  std::uint64_t replayed = 0;
  if (!probe(r.watching, r.connect, r.sessions, [&](soci::session &sql) { replayed = position_of(sql); })) {
    r.now = read_source::state::unavailable;
    return;
  }
  if (r.now == read_source::state::unavailable && !open_sessions(r))
    return;
  const std::uint64_t latest = primary_log_now;
  r.replayed = replayed;
  r.behind_bytes = primary_up && latest > replayed ? latest - replayed : 0;
  // Short of where the primary's log was replica_lag_allowed ago: behind.
  r.now = replayed < primary_log_due ? read_source::state::behind : read_source::state::in_use;
}

template <typename Look> void database::impl::start_watcher(watcher &w, Look look)
{
  w.thread = start(
      [this, look]() mutable {
        std::unique_lock<std::mutex> lock(watch_mutex);
        while (!watch_stopping) {
          // From the start of one look to the next: one held by a frozen server (its connect waits
          // for the server's answer) is followed at once, so a server back is found as soon as it
          // answers.
          const auto began = detail::steady::now();
          lock.unlock();
          look();
          lock.lock();
          watch_wake.wait_until(lock, began + server_check, [this] { return watch_stopping; });
        }
      },
      w.ended);
}

void database::impl::start_watchers()
{
  start_watcher(primary_watching, [this, primary_log = log_positions()]() mutable { watch_primary(primary_log); });
  for (const auto &r : replicas)
    start_watcher(r->watching, [this, &r = *r] { watch_replica(r); });
}

} // namespace collector
