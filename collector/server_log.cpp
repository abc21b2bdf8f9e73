/*
 * Gathers finished log lines in two in-memory texts and lets a single thread write them to their
 * descriptors. Callers format a line, append it under the mutex and wake the writer, which swaps
 * both texts out and does its file work with the mutex released. Repeated errors are counted in a
 * map whose expired entries the writer turns into summary lines. Destruction wakes the writer a
 * last time and joins it before closing files.
 */
#include "server_log.h"

#include "http_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace collector {
namespace {

// What may wait for the writer; beyond it, access lines are dropped and counted.
constexpr std::size_t most_waiting = 4 * 1024 * 1024;

std::string now_text()
{
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  ::gmtime_r(&now.tv_sec, &parts);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%03ldZ", now.tv_nsec / 1'000'000);
  return text;
}

// A field of a log line: no blank, no control character, nothing that could forge a line.
std::string field(std::string_view text)
{
  if (text.empty())
    return "-";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Escaping '%' too keeps the form unambiguous: a blank becomes %20, while a literal %20
    // becomes %2520.
    if (u <= 0x20 || u >= 0x7f || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// A message on one line of its own.
std::string one_line(std::string_view text)
{
  std::string out(text);
  for (char &c : out)
    if (c == '\n' || c == '\r')
      c = ' ';
  return out;
}

int open_log(const std::string &path, int otherwise)
{
  if (path.empty())
    return otherwise;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  return fd < 0 ? otherwise : fd;
}

void write_all(int fd, const std::string &text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return; // a log that cannot be written loses its lines, never the requests
    done += static_cast<std::size_t>(n);
  }
}

} // namespace

// writer_ is declared last in the class, so the thread starts after the paths, descriptors, mutex
// and texts it uses exist.
server_log::server_log(std::string access_path, std::string error_path)
    : access_path_(std::move(access_path)), error_path_(std::move(error_path)),
      access_fd_(open_log(access_path_, STDOUT_FILENO)), error_fd_(open_log(error_path_, STDERR_FILENO)),
      writer_([this] { write_loop(); })
{
}

server_log::~server_log()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
  if (access_fd_ != STDOUT_FILENO)
    ::close(access_fd_);
  if (error_fd_ != STDERR_FILENO)
    ::close(error_fd_);
}

void server_log::access(const http_request &request, int status, std::size_t bytes, std::chrono::microseconds took)
{
  std::string line = now_text() + ' ' + field(request.client) + ' ' + field(request.method) + ' ' +
                     field(request.target) + ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ' +
                     std::to_string(took.count()) + '\n';
  std::lock_guard<std::mutex> lock(mutex_);
  // Only text still waiting counts; what the writer has already swapped out does not, so about
  // twice the limit can be in memory.
  if (access_text_.size() + line.size() > most_waiting) {
    ++access_dropped_;
    return;
  }
  // With text already waiting the writer's wait condition holds, so only the first line after a
  // swap needs to wake it.
  const bool was_empty = access_text_.empty();
  access_text_ += line;
  if (was_empty)
    wake_.notify_one();
}

void server_log::error(std::string_view message)
{
  const auto now = std::chrono::steady_clock::now();
  std::string text = one_line(message);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto [found, first] = repeats_.try_emplace(text, repeat{now, 0});
  // The same message five times within the window gives one line now and later "(4 more times in
  // 10 s)".
  if (!first) {
    ++found->second.more;
    return;
  }
  // This clears the new entry as well, so found must not be used afterwards; text is a separate
  // copy and still good.
  if (repeats_.size() > 10'000) // so many kinds at once: let the next ones through again
    take_over_expired(now, true);
  error_text_ += now_text() + " korvanis-collector: " + text + '\n';
  wake_.notify_one();
}

void server_log::reopen()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reopen_ = true;
  }
  wake_.notify_one();
}

// Under the lock: each error whose window is over says how often it came again, and may come again.
void server_log::take_over_expired(std::chrono::steady_clock::time_point now, bool all)
{
  for (auto it = repeats_.begin(); it != repeats_.end();) {
    if (!all && now - it->second.since < repeat_window) {
      ++it;
      continue;
    }
    if (it->second.more > 0)
      error_text_ += now_text() + " korvanis-collector: " + it->first + " (" + std::to_string(it->second.more) +
                     " more times in " + std::to_string(repeat_window.count()) + " s)\n";
    it = repeats_.erase(it);
  }
  if (access_dropped_ > 0) {
    error_text_ += now_text() + " korvanis-collector: " + std::to_string(access_dropped_) +
                   " access-log lines dropped, the log being slower than the requests\n";
    access_dropped_ = 0;
  }
}

void server_log::write_loop()
{
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The one-second limit lets repeat windows run out and be reported even when no new line
    // arrives.
    wake_.wait_for(lock, std::chrono::seconds(1),
                   [this] { return stopping_ || reopen_ || !access_text_.empty() || !error_text_.empty(); });
    // Comes before the swap so that the summaries it appends go out in this round; when stopping,
    // windows still open are reported too.
    take_over_expired(std::chrono::steady_clock::now(), stopping_);
    const bool reopen = reopen_, stopping = stopping_;
    // Cleared before unlocking, so a request made during the writing below is kept for the next
    // round.
    reopen_ = false;
    std::string access, errors;
    access.swap(access_text_);
    errors.swap(error_text_);
    lock.unlock();
    if (reopen) {
      for (auto [fd, path] : {std::pair{&access_fd_, &access_path_}, std::pair{&error_fd_, &error_path_}}) {
        if (path->empty())
          continue;
        // Opening before closing means a failed open leaves the old descriptor in use.
        const int opened = open_log(*path, -1);
        if (opened >= 0) {
          ::close(*fd);
          *fd = opened;
        }
      }
    }
    write_all(access_fd_, access);
    write_all(error_fd_, errors);
    lock.lock();
    // Lines that came in while the mutex was free need one more round before the thread may end.
    if (stopping && access_text_.empty() && error_text_.empty())
      return;
  }
}

} // namespace collector
