#pragma once
// HTTP/1.1 on an event loop (Boost.Beast on Asio): every connection is a small object waiting on
// its socket, so no slow or idle client holds a thread. The requests are read strictly, each within
// its deadlines, and handed to the router on a separate pool of workers, since handlers may block
// on the database.

#include "address_set.h"
#include "http_limits.h"
#include "router.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace collector {

class http_server {
public:
  http_server(const http_limits &limits, const router &routes);
  ~http_server();
  http_server(const http_server &) = delete;
  http_server &operator=(const http_server &) = delete;

  using served_observer =
      std::function<void(const http_request &, int status, std::size_t bytes, std::chrono::microseconds took)>;
  // Told of each answer once it is written, on the server's own threads: it must be quick. Set
  // before run(), as trust_proxies.
  void on_served(served_observer observer);
  // Told of what went wrong where no handler could answer it: a streamed body cut short.
  void on_error(std::function<void(const std::string &)> observer);
  // The proxies whose X-Forwarded-For names the client; they are not held to the limit of
  // connections per client.
  void trust_proxies(address_set proxies);

  // Binds HOST:PORT (0 for any free port); the port bound, or -1.
  int bind(const std::string &host, int port);
  // Serves until stop(): the requests already begun are answered, idle connections closed. False
  // when the listening socket failed.
  bool run();
  // From any thread.
  void stop();
  std::size_t open_connections() const;

  struct impl; // in http_server.cpp, where the connections reach it

private:
  std::unique_ptr<impl> impl_;
};

} // namespace collector
