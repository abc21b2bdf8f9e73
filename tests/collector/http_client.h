#pragma once
// A small HTTP/1.1 client for the tests: one connection kept alive between requests and opened
// again when the server closed it. Built once (http_client.cpp), so that the tests do not each
// compile the HTTP library.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace collector_test {

struct http_reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const;
};

// One part of a multipart/form-data body.
struct form_part {
  std::string name, content, filename, type;
};

class http_client {
public:
  http_client(std::string host, int port, std::chrono::seconds timeout = std::chrono::seconds(20));
  ~http_client();
  http_client(const http_client &) = delete;
  http_client &operator=(const http_client &) = delete;

  std::optional<http_reply> get(const std::string &path) { return request("GET", path); }
  std::optional<http_reply> post(const std::string &path, const std::string &body, const std::string &type)
  {
    return request("POST", path, body, {{"Content-Type", type}});
  }
  std::optional<http_reply> post_form(const std::string &path, const std::vector<form_part> &parts);

  // nullopt when no answer came.
  std::optional<http_reply> request(const std::string &method, const std::string &path, const std::string &body = "",
                                    const std::vector<std::pair<std::string, std::string>> &headers = {});

private:
  struct connection;
  std::string host_;
  int port_;
  std::chrono::seconds timeout_;
  std::unique_ptr<connection> connection_;

  bool connect();
  void close();
};

} // namespace collector_test
