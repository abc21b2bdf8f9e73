// Arbitrary bytes sent to the HTTP server on loopback, as one client's connection: the server
// answers or closes it, whatever it held (a chunk's line, a trailer, a header), and never fails.

#include "http_server.h"
#include "router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace {

int PORT = 0;

// Never destroyed: the server's thread serves until the process ends.
void START_SERVER()
{
  collector::router &ROUTES = *new collector::router;
  ROUTES.add("GET", "/", [](const collector::http_request &) {
    return collector::http_answer::with_body(200, "text/plain", "ok");
  });
  ROUTES.add("POST", "/api/reports", [](const collector::http_request &REQUEST) {
    return collector::http_answer::with_body(200, "text/plain", std::to_string(REQUEST.body.size()));
  });
  // The largest body of the collector's routes: a korvanis run.
  ROUTES.add(
      "POST", "/api/runs",
      [](const collector::http_request &REQUEST) {
        return collector::http_answer::with_body(200, "text/plain", std::to_string(REQUEST.body.size()));
      },
      64 * 1024 * 1024 + 1);
  collector::http_limits LIMITS;
  LIMITS.io_threads = 1;
  LIMITS.workers = 1;
  LIMITS.write_workers = 1;
  LIMITS.header_time = std::chrono::milliseconds(1000);
  LIMITS.request_time = std::chrono::milliseconds(2000);
  LIMITS.closing_time = std::chrono::milliseconds(100);
  collector::http_server &SERVER = *new collector::http_server(LIMITS, ROUTES);
  PORT = SERVER.bind("127.0.0.1", 0);
  if (PORT <= 0)
    __builtin_trap();
  std::thread([&SERVER] { SERVER.run(); }).detach();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  START_SERVER();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *DATA, std::size_t SIZE)
{
  const int SOCK = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in ADDRESS{};
  ADDRESS.sin_family = AF_INET;
  ADDRESS.sin_port = htons(static_cast<std::uint16_t>(PORT));
  ADDRESS.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(SOCK, reinterpret_cast<sockaddr *>(&ADDRESS), sizeof ADDRESS) != 0)
    __builtin_trap(); // the server is gone
  const timeval LIMIT{5, 0}; // past the request's deadline of 2 s
  ::setsockopt(SOCK, SOL_SOCKET, SO_SNDTIMEO, &LIMIT, sizeof LIMIT);
  ::setsockopt(SOCK, SOL_SOCKET, SO_RCVTIMEO, &LIMIT, sizeof LIMIT);
  std::size_t SENT = 0;
  while (SENT < SIZE) {
    const ssize_t N = ::send(SOCK, DATA + SENT, SIZE - SENT, MSG_NOSIGNAL);
    if (N <= 0)
      break; // the server closed a connection it refused
    SENT += static_cast<std::size_t>(N);
  }
  ::shutdown(SOCK, SHUT_WR);
  std::string ANSWER;
  char BUFFER[4096];
  ssize_t N;
  while ((N = ::recv(SOCK, BUFFER, sizeof BUFFER, 0)) > 0)
    ANSWER.append(BUFFER, static_cast<std::size_t>(N));
  ::close(SOCK);
  if (N != 0)
    __builtin_trap(); // held past its deadline
  if (!ANSWER.empty() && ANSWER.rfind("HTTP/1.", 0) != 0)
    __builtin_trap();
  return 0;
}
