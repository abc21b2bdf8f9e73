// The baseline of the collector's bench: the same HTTP server, on the same connection handling,
// serving files from one directory, read from disk for each request, with no database and no page
// to make. Usage: static_server DIRECTORY; prints "listening on http://127.0.0.1:PORT/" and runs
// until killed.

#include "http_server.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
  if (argc != 2 || !std::filesystem::is_directory(argv[1])) {
    std::cerr << "usage: static_server DIRECTORY\n";
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  collector::router routes;
  routes.add("GET", "/{}", [&](const collector::http_request &req) {
    std::ifstream file(directory / req.params[0], std::ios::binary | std::ios::ate);
    if (req.params[0].front() == '.' || !file)
      return collector::http_answer::with_body(404, "text/plain", "");
    // Read whole in one call, as a file server does; a stream copied into a stream twice cost more
    // than the HTTP it is the baseline of.
    std::string text(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    return collector::http_answer::with_body(200, "text/html", std::move(text));
  });
  collector::http_server http(collector::http_limits::for_this_machine(), routes);
  const int port = http.bind("127.0.0.1", 0);
  if (port <= 0)
    return 1;
  std::cout << "static_server: listening on http://127.0.0.1:" << port << "/" << std::endl;
  return http.run() ? 0 : 1;
}
