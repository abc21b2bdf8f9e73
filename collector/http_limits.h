#pragma once
// What one client may take of the server.

#include <chrono>
#include <cstddef>

namespace collector {

struct http_limits {
  std::size_t workers = 32;                         // requests served at once
  std::size_t max_connections = 1024;               // open at once, served or waiting; more are answered 503
  std::chrono::milliseconds request_time{10'000};   // from a request's first byte to the end of its answer
  std::chrono::milliseconds keep_alive_idle{5'000}; // between two requests on one connection
  std::size_t requests_per_connection = 1000;
  std::size_t body_bytes = 80 * 1024; // a report and the upload form's wrapping
  std::size_t header_bytes = 16 * 1024;
  // Read from a client per request before its connection is cut: a body somewhat over the
  // limit is still read past, so its sender gets 413 rather than a broken connection.
  std::size_t request_bytes() const { return header_bytes + body_bytes + 1024 * 1024; }
};

} // namespace collector
