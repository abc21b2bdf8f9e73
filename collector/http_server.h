#pragma once
// cpp-httplib's request handling on connections the collector looks after itself, so that
// every limit of http_limits holds: time, size and number of connections.

#include "http_limits.h"

#include <httplib.h>

#include <atomic>
#include <string>

namespace collector {

class http_server : public httplib::Server {
public:
  explicit http_server(const http_limits &limits);
  // Binds HOST:PORT (0 for any free port); the port bound, or -1.
  int bind(const std::string &host, int port);

private:
  http_limits limits_;
  std::atomic<std::size_t> open_connections_{0};

  bool process_and_close_socket(socket_t sock) override;
  // stop() closes the listening socket at once; is_running() stays true until every worker is done.
  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }
};

} // namespace collector
