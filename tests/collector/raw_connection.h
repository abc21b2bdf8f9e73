#pragma once
// A plain TCP connection to the server on loopback, for what a well-behaved client never sends:
// slow, malformed, smuggling or pipelined requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace collector_test {

class raw_connection {
public:
  // From `source` (any 127.x.y.z: many clients on one machine), or the system's choice.
  explicit raw_connection(int port, const char *source = nullptr, int timeout_seconds = 5)
  {
    sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source != nullptr) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      ::bind(sock_, reinterpret_cast<sockaddr *>(&from), sizeof from);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(sock_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    timeval limit{timeout_seconds, 0};
    ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~raw_connection() { ::close(sock_); }
  raw_connection(const raw_connection &) = delete;
  raw_connection &operator=(const raw_connection &) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string &text)
  {
    return ::send(sock_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }

  // Everything until the server closes (closed() then true) or the timeout passes.
  std::string read_all()
  {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(sock_, buffer, sizeof buffer, 0)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    closed_ = n == 0;
    return text;
  }
  // What has come until `ending` is in it (or the server closed, or the timeout passed).
  std::string read_until(const std::string &ending)
  {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (text.find(ending) == std::string::npos && (n = ::recv(sock_, buffer, sizeof buffer, 0)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  bool closed() const { return closed_; }
  // Whether the server has sent anything within `milliseconds`, without reading it.
  bool answered_within(int milliseconds) const
  {
    pollfd waiting{sock_, POLLIN, 0};
    return ::poll(&waiting, 1, milliseconds) == 1;
  }

private:
  int sock_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

} // namespace collector_test
