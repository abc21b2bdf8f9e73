#pragma once
// Which handler answers a request: routes by method and path pattern, 404 for an unknown path,
// 405 with Allow for an unknown method on a known path, 304 for a GET whose If-None-Match names
// the answer's ETag, and the answers every request gets.

#include "http_answer.h"
#include "http_request.h"
#include "rate_limit.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

using http_handler = std::function<http_answer(const http_request &)>;

class router {
public:
  // `pattern` is a path whose segments are literal or "{}", one segment captured into params,
  // percent-decoded.
  // A GET route answers HEAD too. `body_bytes` is the most the route takes, 0 for the server's limit.
  void add(std::string method, std::string_view pattern, http_handler handler, std::size_t body_bytes = 0);
  // The most body a request for `path` may have: its route's, or `otherwise`.
  std::size_t body_limit(std::string_view method, std::string_view path, std::size_t otherwise) const;

  // How a refusal (404, 405, the server's own 400, 413, 503 ...) is worded for that request.
  void on_refusal(std::function<http_answer(const http_request &, int status)> make) { refusal_ = std::move(make); }
  // How a handler's exception is answered.
  void on_failure(std::function<http_answer(const http_request &, std::exception_ptr)> make)
  {
    failure_ = std::move(make);
  }
  // Every POST (what stores) of one client takes a token of `limit` first, or is answered 429.
  void limit_posts(rate_limit &limit) { post_limit_ = &limit; }
  // Headers every answer carries, refusals included, unless it sets one of that name itself.
  void set_common_headers(std::vector<http_header> headers) { common_headers_ = std::move(headers); }

  // Fills request.route and request.params. May block (database work): not on an I/O thread.
  http_answer handle(http_request &request) const;
  // Cheap and non-blocking: the server calls it on its own threads.
  http_answer refuse(const http_request &request, int status) const;
  const std::vector<http_header> &common_headers() const { return common_headers_; }

private:
  struct route {
    std::string method;
    std::vector<std::string> segments; // "{}" captures
    std::string pattern;
    http_handler handler;
    std::size_t body_bytes;
  };
  std::vector<route> routes_;
  std::function<http_answer(const http_request &, int)> refusal_;
  std::function<http_answer(const http_request &, std::exception_ptr)> failure_;
  std::vector<http_header> common_headers_;
  rate_limit *post_limit_ = nullptr;

  static bool matches(const route &r, const std::vector<std::string> &segments, std::vector<std::string> *params);
  static http_answer unless_not_modified(const http_request &request, http_answer answer);
};

} // namespace collector
