#pragma once
// What one client may take of the server.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

namespace collector {

struct http_limits {
  std::size_t io_threads = 2;                       // read and write every connection
  std::size_t workers = 8;                          // run the handlers, which may wait for the database
  std::size_t write_workers = 8;                    // run the POSTs, which may wait for the database's writer
  std::size_t max_connections = 20'000;             // open at once; more are answered 503
  std::size_t connections_per_client = 256;         // from one network (address_set::network_of), trusted proxies aside
  std::chrono::milliseconds header_time{5'000};     // from a request's first byte to the end of its header
  std::chrono::milliseconds request_time{10'000};   // from a request's first byte to the end of its answer
  std::chrono::milliseconds keep_alive_idle{5'000}; // between two requests on one connection
  std::chrono::milliseconds closing_time{1'000};    // reading past what a refused request still sends
  std::size_t requests_per_connection = 1000;
  std::size_t body_bytes = 80 * 1024; // a report and the upload form's wrapping
  // Of the bodies of routes that take more than body_bytes (korvanis runs), read or being handled
  // at once: two of the largest runs, or thousands of common ones. A request beyond it is answered
  // 503, so that a crowd of large bodies cannot take the memory.
  std::size_t large_bodies_bytes = 128 * 1024 * 1024;
  std::size_t header_bytes = 16 * 1024;

  // The cores this process may run on (taskset, a unit's CPUAffinity), not all the machine has.
  static std::size_t cores_allowed()
  {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
      return static_cast<std::size_t>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
  }

  // Threads for the cores allowed.
  static http_limits for_this_machine()
  {
    http_limits limits;
    const std::size_t cores = cores_allowed();
    limits.io_threads = std::max<std::size_t>(2, cores / 4);
    limits.workers = std::max<std::size_t>(4, cores);
    limits.write_workers = limits.workers;
    return limits;
  }
};

} // namespace collector
