// The writer and, on SQLite, the flusher of its log: each write waits in a queue for the writer
// thread, which commits what is queued as one batch and answers each once it is on disk.

#include "database_impl.h"

#include <fcntl.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace collector {
namespace {

constexpr const char *resend =
    "it may be kept: send it again once the database answers, and a report or run kept already is answered 200";
constexpr const char *restart = "writes are refused until the collector is started again";

} // namespace

// The log SQLite writes stays for as long as the collector has it open; one removed under it
// (another program's doing) would leave every later commit unflushed.
int database::impl::flush_log() const
{
  struct stat status {};
  if (::fstat(log_fd, &status) != 0)
    return errno;
  if (status.st_nlink == 0)
    return ENOENT;
  return ::fdatasync(log_fd) == 0 ? 0 : errno;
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
    if (error != 0) {
      const std::string why = std::string("the write-ahead log could not be flushed: ") +
                              (error == ENOENT ? "it was removed" : std::strerror(error));
      const database_error::kind kind =
          error == ENOSPC || error == EDQUOT ? database_error::kind::disk_full : database_error::kind::other;
      failed = std::make_exception_ptr(failure(kind, why, why + "; " + resend));
      std::lock_guard<std::mutex> lock(writer_mutex);
      become_unsound(why);
    }
    for (committed &c : done)
      for (std::size_t i = 0; i < c.batch.size(); ++i)
        if (failed)
          c.batch[i]->id.set_exception(failed);
        else
          c.batch[i]->id.set_value(c.ids[i]);
  }
}

void database::impl::become_unsound(const std::string &why)
{
  if (!unsound)
    unsound = failure(database_error::kind::other, why, why + "; " + restart);
}

void database::impl::set_stage(const std::vector<pending_write> &batch, stage from, stage to)
{
  {
    std::lock_guard<std::mutex> lock(writer_mutex);
    for (const pending_write &p : batch)
      if (p->at == from)
        p->at = to;
  }
  work_ended.notify_all();
}

void database::impl::write_loop()
{
  constexpr std::size_t most_per_commit = 256;
  for (;;) {
    std::vector<pending_write> batch;
    {
      std::unique_lock<std::mutex> lock(writer_mutex);
      writer_wake.wait(lock, [this] { return stopping || !writes.empty(); });
      if (writes.empty())
        return;
      while (!writes.empty() && batch.size() < most_per_commit) {
        writes.front()->at = stage::taken;
        batch.push_back(std::move(writes.front()));
        writes.pop_front();
      }
    }
    // What waited past its deadline behind a slow write is not begun.
    const auto late = std::stable_partition(batch.begin(), batch.end(),
                                            [](const pending_write &p) { return p->deadline > detail::steady::now(); });
    if (late != batch.end()) {
      const auto expired =
          std::make_exception_ptr(failure(database_error::kind::timeout, "the write waited past its deadline"));
      for (auto p = late; p != batch.end(); ++p)
        (*p)->id.set_exception(expired);
      batch.erase(late, batch.end());
    }
    if (batch.empty())
      continue;
    // A failed batch is tried again write by write, so that a write the database refuses (a row
    // it will not take) fails alone; a lock, a timeout or a lost server would fail each the same.
    std::vector<std::vector<pending_write>> tries{std::move(batch)};
    while (!tries.empty()) {
      std::vector<pending_write> attempt = std::move(tries.back());
      tries.pop_back();
      set_stage(attempt, stage::committing, stage::taken); // tried again: not kept by the last try
      try {
        std::vector<std::int64_t> ids = write_batch(attempt);
        if (log_flushed_apart) {
          set_stage(attempt, stage::committing, stage::flushing);
          {
            std::lock_guard<std::mutex> lock(flush_mutex);
            unflushed.push_back({std::move(attempt), std::move(ids)});
          }
          flush_wake.notify_one();
          continue;
        }
        for (std::size_t i = 0; i < attempt.size(); ++i)
          attempt[i]->id.set_value(ids[i]);
      } catch (const soci::soci_error &e) {
        const database_error error = failure(e, &writer_session);
        if (attempt.size() > 1 && error.what_kind() == database_error::kind::other) {
          for (pending_write &p : attempt)
            tries.push_back({std::move(p)});
          continue;
        }
        const auto thrown = std::make_exception_ptr(error);
        for (const pending_write &p : attempt)
          p->id.set_exception(thrown);
      } catch (...) {
        for (const pending_write &p : attempt)
          p->id.set_exception(std::current_exception());
      }
    }
  }
}

std::vector<std::int64_t> database::impl::write_batch(const std::vector<pending_write> &batch)
{
  soci::session &sql = writer_session;
  reopen_if_lost(sql, writer_used);
  detail::steady::time_point deadline = batch.front()->deadline;
  for (const pending_write &p : batch)
    deadline = std::min(deadline, p->deadline);
  batch_due = deadline;
  struct done {
    impl &i;
    ~done()
    {
      i.batch_due = detail::steady::time_point::max();
      i.batch_parts.clear();
    }
  } done_with_batch{*this};
  const auto begin = [&] {
    if (sqlite()) {
      auto *backend = static_cast<soci::sqlite3_session_backend *>(sql.get_backend());
      lock_wait_until = deadline;
      sqlite_api::sqlite3_busy_handler(backend->conn_, &impl::wait_for_lock, this);
    }
    begin_write(sql);
  };
  const timed_call timed(*this, sql, deadline + flush_time, &readers);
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
    batch_parts.clear();
    {
      // Those whose callers gave up while the lock was awaited are left out; the others' callers
      // wait until their work, which reads their data, has run.
      std::lock_guard<std::mutex> lock(writer_mutex);
      for (const pending_write &p : batch)
        if (p->at == stage::taken)
          p->at = stage::working;
    }
    struct worked {
      impl &i;
      const std::vector<pending_write> &batch;
      ~worked() { i.set_stage(batch, stage::working, stage::committing); }
    } work_ended_at_last{*this, batch};
    for (const pending_write &p : batch)
      ids.push_back(p->at == stage::working ? p->work(sql) : 0);
    for (auto &[type, part] : batch_parts)
      part->finish(sql);
    if (detail::steady::now() >= deadline)
      throw soci::soci_error("timeout expired before the commit");
    try {
      sql << "COMMIT";
    } catch (const soci::soci_error &e) {
      // Refused, it was rolled back; with its answer lost (the connection lost or cut), the
      // server may have kept it.
      if (detail::connected(sql))
        throw;
      throw failure(detail::kind_of(e, &sql), e.what(), std::string("the commit was not confirmed; ") + resend);
    }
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

std::unique_ptr<database::batch_part> &database::batch_slot(std::type_index type)
{
  auto &parts = impl_->batch_parts;
  const auto held = std::find_if(parts.begin(), parts.end(), [&](const auto &part) { return part.first == type; });
  return held != parts.end() ? held->second : parts.emplace_back(type, nullptr).second;
}

int database::impl::wait_for_lock(void *self, int)
{
  const auto *i = static_cast<const impl *>(self);
  if (detail::steady::now() >= std::min(i->lock_wait_until.load(), i->waits_end.load()))
    return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 1;
}

std::int64_t database::impl::wait_for(const pending_write &write, std::future<std::int64_t> &id)
{
  const detail::steady::time_point give_up = write->deadline + flush_time;
  for (;;) {
    const detail::steady::time_point until = std::min(give_up, waits_end.load());
    if (id.wait_until(std::min(until, detail::steady::now() + std::chrono::milliseconds(100))) ==
        std::future_status::ready)
      return id.get();
    if (detail::steady::now() >= until)
      break;
  }
  std::unique_lock<std::mutex> lock(writer_mutex);
  work_ended.wait(lock, [&] { return write->at != stage::working; });
  if (id.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    lock.unlock();
    return id.get();
  }
  // From here on the writer runs nothing of it again.
  const stage left_at = std::exchange(write->at, stage::abandoned);
  if (left_at == stage::queued)
    writes.erase(std::find(writes.begin(), writes.end(), write));
  if (left_at == stage::queued || left_at == stage::taken)
    throw failure(database_error::kind::timeout, "the write waited past its deadline");
  if (left_at == stage::flushing)
    become_unsound("the write-ahead log was not flushed in time");
  throw failure(database_error::kind::timeout, "the write was not confirmed in time",
                std::string("the write was not confirmed in time; ") + resend);
}

std::int64_t database::write(std::function<std::int64_t(soci::session &)> work, time_point answer_by)
{
  const detail::steady::time_point now = detail::steady::now();
  detail::steady::time_point deadline = now + work_deadline;
  if (answer_by - now < work_deadline + answer_time)
    deadline = answer_by - answer_time;
  auto write = std::make_shared<impl::pending>();
  write->work = std::move(work);
  write->deadline = deadline;
  std::future<std::int64_t> id = write->id.get_future();
  {
    std::lock_guard<std::mutex> lock(impl_->writer_mutex);
    if (impl_->unsound)
      throw *impl_->unsound;
    if (!impl_->readers.answering)
      throw impl_->not_answering();
    if (const auto due = impl_->batch_due.load(); due != detail::steady::time_point::max() && now > due + answer_time)
      throw impl_->failure(database_error::kind::timeout, "the database has not ended its last write");
    impl_->writes.push_back(write);
  }
  impl_->writer_wake.notify_one();
  return impl_->wait_for(write, id);
}

} // namespace collector
