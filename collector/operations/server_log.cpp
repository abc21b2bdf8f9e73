#include "server_log.h"

#include "http_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace collector {
namespace {

// What may wait for the writer; beyond it, access lines are dropped and counted.
constexpr std::size_t most_waiting = 4 * 1024 * 1024;
// Access lines gather this long before they are written, so that a busy collector wakes its
// writer a few times a second, not once a request.
constexpr std::chrono::milliseconds access_gathering{20};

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

void append_percent(std::string &out, unsigned char byte)
{
  char escaped[4];
  std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
  out += escaped;
}

// A field of a log line: no blank, no control character, nothing that could forge a line.
std::string field(std::string_view text)
{
  if (text.empty())
    return "-";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f)
      append_percent(out, u);
    else
      out += c;
  }
  return out;
}

// The length of the UTF-8 character that starts text at `at`, its code point in `code`; 0 for
// bytes that are not one (a stray or missing continuation, an overlong form, a surrogate).
std::size_t utf8_character(std::string_view text, std::size_t at, char32_t &code)
{
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size())
    return 0;
  code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80)
      return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
    return 0;
  return length;
}

// Characters that would change how a reader sees the line: the C1 controls, the marks that turn
// text right to left or isolate it, the line and paragraph separators.
bool hides_text(char32_t code)
{
  return (code >= 0x80 && code <= 0x9f) || code == 0x061c || code == 0x200e || code == 0x200f ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

// An error's message as one line a reader can trust: printable UTF-8 as it is; controls (C0, DEL,
// C1), the characters of hides_text and bytes that are not UTF-8 as %XX, byte by byte.
std::string readable(std::string_view text)
{
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto u = static_cast<unsigned char>(text[at]);
    if (u < 0x80) {
      if (u < 0x20 || u == 0x7f)
        append_percent(out, u);
      else
        out += text[at];
      ++at;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = utf8_character(text, at, code);
    if (length == 0) {
      append_percent(out, u);
      ++at;
      continue;
    }
    for (std::size_t i = 0; i < length; ++i)
      if (hides_text(code))
        append_percent(out, static_cast<unsigned char>(text[at + i]));
      else
        out += text[at + i];
    at += length;
  }
  return out;
}

// A message of at most most_message_bytes: a longer one keeps its start and its end, which say
// what failed and why, cut between characters, and how much was left out between them.
std::string capped(std::string_view text)
{
  if (text.size() <= server_log::most_message_bytes)
    return std::string(text);
  const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80; };
  std::size_t head = server_log::most_message_bytes * 3 / 4, tail = text.size() - server_log::most_message_bytes / 4;
  while (head > 0 && continues(head))
    --head;
  while (tail < text.size() && continues(tail))
    ++tail;
  return std::string(text.substr(0, head)) + " [" + std::to_string(tail - head) + " bytes left out] " +
         std::string(text.substr(tail));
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

struct server_log::state {
  struct repeat {
    std::chrono::steady_clock::time_point since;
    std::uint64_t more = 0;
  };
  std::string access_path, error_path;
  int access_fd, error_fd;

  std::mutex mutex; // guards what follows
  std::condition_variable wake, finished;
  std::string access_text, error_text;
  std::uint64_t access_dropped = 0;
  std::unordered_map<std::string, repeat> repeats;
  bool reopen = false, stopping = false, done = false;
  bool idle = true; // the writer waits for anything at all, not gathering access lines

  void write_loop();
  void take_over_expired(std::chrono::steady_clock::time_point now, bool all);
};

server_log::server_log(std::string access_path, std::string error_path) : state_(std::make_shared<state>())
{
  state_->access_path = std::move(access_path);
  state_->error_path = std::move(error_path);
  state_->access_fd = open_log(state_->access_path, STDOUT_FILENO);
  state_->error_fd = open_log(state_->error_path, STDERR_FILENO);
  std::thread([s = state_] { s->write_loop(); }).detach();
}

server_log::~server_log()
{
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_one();
  state_->finished.wait_for(lock, std::chrono::seconds(2), [this] { return state_->done; });
}

void server_log::access(const http_request &request, int status, std::size_t bytes, std::chrono::microseconds took)
{
  std::string line = now_text() + ' ' + field(request.client) + ' ' + field(request.method) + ' ' +
                     field(request.target) + ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ' +
                     std::to_string(took.count()) + '\n';
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->access_text.size() + line.size() > most_waiting) {
    ++state_->access_dropped;
    return;
  }
  const bool was_empty = state_->access_text.empty();
  state_->access_text += line;
  if (was_empty && state_->idle)
    state_->wake.notify_one();
}

void server_log::error(std::string_view message)
{
  const auto now = std::chrono::steady_clock::now();
  std::string text = readable(capped(message));
  std::lock_guard<std::mutex> lock(state_->mutex);
  const auto [found, first] = state_->repeats.try_emplace(text, state::repeat{now, 0});
  if (!first) {
    ++found->second.more;
    return;
  }
  if (state_->repeats.size() > 10'000) // so many kinds at once: let the next ones through again
    state_->take_over_expired(now, true);
  state_->error_text += now_text() + " korvanis-collector: " + text + '\n';
  state_->wake.notify_one();
}

void server_log::reopen()
{
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->reopen = true;
  state_->wake.notify_one();
}

// Under the lock: each error whose window is over says how often it came again, and may come again.
void server_log::state::take_over_expired(std::chrono::steady_clock::time_point now, bool all)
{
  for (auto it = repeats.begin(); it != repeats.end();) {
    if (!all && now - it->second.since < repeat_window) {
      ++it;
      continue;
    }
    if (it->second.more > 0)
      error_text += now_text() + " korvanis-collector: " + it->first + " (" + std::to_string(it->second.more) +
                    " more times in " + std::to_string(repeat_window.count()) + " s)\n";
    it = repeats.erase(it);
  }
  if (access_dropped > 0) {
    error_text += now_text() + " korvanis-collector: " + std::to_string(access_dropped) +
                  " access-log lines dropped, the log being slower than the requests\n";
    access_dropped = 0;
  }
}

void server_log::state::write_loop()
{
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    const auto urgent = [this] { return stopping || reopen || !error_text.empty(); };
    idle = true;
    wake.wait_for(lock, std::chrono::seconds(1), [&] { return urgent() || !access_text.empty(); });
    idle = false;
    if (!urgent() && !access_text.empty())
      wake.wait_for(lock, access_gathering, urgent);
    take_over_expired(std::chrono::steady_clock::now(), stopping);
    const bool reopening = reopen, last = stopping;
    reopen = false;
    std::string access, errors;
    access.swap(access_text);
    errors.swap(error_text);
    lock.unlock();
    if (reopening) {
      for (auto [fd, path] : {std::pair{&access_fd, &access_path}, std::pair{&error_fd, &error_path}}) {
        if (path->empty())
          continue;
        const int opened = open_log(*path, -1);
        if (opened >= 0) {
          ::close(*fd);
          *fd = opened;
        }
      }
    }
    write_all(access_fd, access);
    write_all(error_fd, errors);
    lock.lock();
    if (last && access_text.empty() && error_text.empty()) {
      if (access_fd != STDOUT_FILENO)
        ::close(access_fd);
      if (error_fd != STDERR_FILENO)
        ::close(error_fd);
      done = true;
      finished.notify_all();
      return;
    }
  }
}

} // namespace collector
