// The baseline of the collector's bench: the same HTTP library, on the same connection handling,
// serving one static file from disk, with no database and no page to make.
// Usage: static_server DIRECTORY; prints "listening on http://127.0.0.1:PORT/" and runs until killed.

#include "http_server.h"

#include <iostream>
#include <thread>

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::cerr << "usage: static_server DIRECTORY\n";
    return 1;
  }
  collector::http_limits limits;
  limits.workers = std::max(16u, 8 * std::thread::hardware_concurrency());
  collector::http_server http(limits);
  if (!http.set_mount_point("/", argv[1])) {
    std::cerr << "static_server: no directory " << argv[1] << '\n';
    return 1;
  }
  const int port = http.bind("127.0.0.1", 0);
  if (port <= 0)
    return 1;
  std::cout << "static_server: listening on http://127.0.0.1:" << port << "/" << std::endl;
  http.listen_after_bind();
  return 0;
}
