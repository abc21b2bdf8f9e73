// The writer and, on SQLite, the flusher of its log: each write waits in a queue for the writer
// thread, which commits what is queued as one batch and answers each once it is on disk.

#include "database_impl.h"

#include <fcntl.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace collector {

// A log that is gone was copied into the database, which SQLite flushed before removing it (only
// when its last session closes).
int database::impl::flush_log() const
{
  const int fd = ::open(log_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? 0 : errno;
  const int result = ::fdatasync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

void database::impl::flush_loop()
{
  for (;;) {
    std::deque<committed> done;
    {
      std::unique_lock<std::mutex> lock(flush_mutex);
      flush_wake.wait(lock, [this] { return flusher_stopping || !unflushed.empty(); });
      if (unflushed.empty())
        return;
      done.swap(unflushed);
    }
    const int error = flush_log();
    std::exception_ptr failed;
    if (error != 0)
      failed = std::make_exception_ptr(
          failure(error == ENOSPC || error == EDQUOT ? database_error::kind::disk_full : database_error::kind::other,
                  std::string("the write-ahead log could not be flushed: ") + std::strerror(error)));
    for (committed &c : done)
      for (std::size_t i = 0; i < c.batch.size(); ++i)
        if (failed)
          c.batch[i]->id.set_exception(failed);
        else
          c.batch[i]->id.set_value(c.ids[i]);
  }
}

void database::impl::write_loop()
{
  constexpr std::size_t most_per_commit = 256;
  for (;;) {
    std::vector<pending *> batch;
    {
      std::unique_lock<std::mutex> lock(writer_mutex);
      writer_wake.wait(lock, [this] { return stopping || !writes.empty(); });
      if (writes.empty())
        return;
      while (!writes.empty() && batch.size() < most_per_commit) {
        batch.push_back(writes.front());
        writes.pop_front();
      }
    }
    // What waited past its deadline behind a slow write is not begun.
    const auto late = std::stable_partition(batch.begin(), batch.end(),
                                            [](const pending *p) { return p->deadline > detail::steady::now(); });
    if (late != batch.end()) {
      const auto expired =
          std::make_exception_ptr(failure(database_error::kind::timeout, "the write waited past its deadline"));
      for (auto p = late; p != batch.end(); ++p)
        (*p)->id.set_exception(expired);
      batch.erase(late, batch.end());
    }
    if (batch.empty())
      continue;
    try {
      std::vector<std::int64_t> ids = write_batch(batch);
      if (log_flushed_apart) {
        {
          std::lock_guard<std::mutex> lock(flush_mutex);
          unflushed.push_back({std::move(batch), std::move(ids)});
        }
        flush_wake.notify_one();
        continue;
      }
      for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i]->id.set_value(ids[i]);
    } catch (const soci::soci_error &e) {
      const auto error = std::make_exception_ptr(failure(e, &writer_session));
      for (pending *p : batch)
        p->id.set_exception(error);
    } catch (...) {
      for (pending *p : batch)
        p->id.set_exception(std::current_exception());
    }
  }
}

std::vector<std::int64_t> database::impl::write_batch(const std::vector<pending *> &batch)
{
  soci::session &sql = writer_session;
  reopen_if_lost(sql, writer_used);
  detail::steady::time_point deadline = batch.front()->deadline;
  for (const pending *p : batch)
    deadline = std::min(deadline, p->deadline);
  const auto begin = [&] {
    if (sqlite()) {
      auto *backend = static_cast<soci::sqlite3_session_backend *>(sql.get_backend());
      sqlite_api::sqlite3_busy_timeout(backend->conn_, static_cast<int>(detail::milliseconds_until(deadline)));
    }
    begin_write(sql);
  };
  try {
    begin();
  } catch (const soci::soci_error &) {
    if (detail::connected(sql))
      throw;
    // The server went away since the last write; nothing of this batch was sent yet.
    reopen(sql);
    begin();
  }
  try {
    if (!sqlite())
      sql << "SET LOCAL statement_timeout = " + std::to_string(detail::milliseconds_until(deadline));
    std::vector<std::int64_t> ids;
    batch_bins.clear();
    batch_reports = 0;
    for (const pending *p : batch)
      ids.push_back(p->work(sql));
    if (batch_reports != 0)
      detail::apply_changes(sql, batch_reports, batch_bins);
    if (detail::steady::now() >= deadline)
      throw soci::soci_error("timeout expired before the commit");
    sql << "COMMIT";
    note_written(sql);
    return ids;
  } catch (...) {
    try {
      sql << "ROLLBACK";
    } catch (const soci::soci_error &) {
      // the connection is gone; the transaction with it
    }
    throw;
  }
}

std::int64_t database::write(std::function<std::int64_t(soci::session &)> work, time_point answer_by)
{
  const detail::steady::time_point now = detail::steady::now();
  detail::steady::time_point deadline = now + work_deadline;
  if (answer_by - now < work_deadline + answer_time)
    deadline = answer_by - answer_time;
  impl::pending write{std::move(work), deadline, {}};
  std::future<std::int64_t> id = write.id.get_future();
  {
    std::lock_guard<std::mutex> lock(impl_->writer_mutex);
    impl_->writes.push_back(&write);
  }
  impl_->writer_wake.notify_one();
  return id.get();
}

} // namespace collector
