#pragma once
// The operator's two logs: one line per request on the access log (standard output unless a
// file is named) and error lines on the error log (standard error unless a file is named), each
// line with its time. Lines are written whole by one thread of their own, so no request waits for
// a slow log and no two lines mix; an error repeated within a window is written once, then
// counted.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace collector {

struct http_request;

class server_log {
public:
  static constexpr std::chrono::seconds repeat_window{10};

  // An empty path: standard output, or standard error.
  server_log(std::string access_path, std::string error_path);
  ~server_log();
  server_log(const server_log &) = delete;
  server_log &operator=(const server_log &) = delete;

  // TIME CLIENT METHOD TARGET STATUS BYTES MICROSECONDS
  void access(const http_request &request, int status, std::size_t bytes, std::chrono::microseconds took);
  void error(std::string_view message);
  // Opens the named files again, as after they were rotated away.
  void reopen();

private:
  struct repeat {
    std::chrono::steady_clock::time_point since;
    std::uint64_t more = 0;
  };
  std::string access_path_, error_path_;
  int access_fd_, error_fd_;

  std::mutex mutex_; // guards what follows
  std::condition_variable wake_;
  std::string access_text_, error_text_;
  std::uint64_t access_dropped_ = 0;
  std::unordered_map<std::string, repeat> repeats_;
  bool reopen_ = false, stopping_ = false;
  std::thread writer_;

  void write_loop();
  void take_over_expired(std::chrono::steady_clock::time_point now, bool all);
};

} // namespace collector
