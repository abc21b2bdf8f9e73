#pragma once
// The operator's two logs: one line per request on the access log (standard output unless a
// file is named) and error lines on the error log (standard error unless a file is named), each
// line with its time. Lines are written whole by one thread of their own, so no request waits for
// a slow log and no two lines mix; an error repeated within a window is written once, then
// counted. What a line shows of a request or of a message is escaped, so that no value sent can
// forge a line or hide text, and an error's message is capped.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace collector {

struct http_request;

class server_log {
public:
  static constexpr std::chrono::seconds repeat_window{10};
  // Of an error's message, before escaping; the values in it are what makes one long.
  static constexpr std::size_t most_message_bytes = 512;

  // An empty path: standard output, or standard error.
  server_log(std::string access_path, std::string error_path);
  // Writes what is waiting; a log that takes more than a moment is left behind, so that a stuck
  // output never keeps the collector from ending.
  ~server_log();
  server_log(const server_log &) = delete;
  server_log &operator=(const server_log &) = delete;

  // TIME CLIENT METHOD TARGET STATUS BYTES MICROSECONDS
  void access(const http_request &request, int status, std::size_t bytes, std::chrono::microseconds took);
  void error(std::string_view message);
  // Opens the named files again, as after they were rotated away.
  void reopen();

private:
  struct state; // shared with the writing thread, which may outlive this object
  std::shared_ptr<state> state_;
};

} // namespace collector
