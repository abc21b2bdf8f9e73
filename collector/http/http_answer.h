#pragma once
// An answer as the routes make it: a status, headers and a body, whole or made piece by piece.

#include "http_request.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

// Appends the next piece of a body to `out`; false once the piece appended was the last.
using body_producer = std::function<bool(std::string &out)>;

struct http_answer {
  int status = 200;
  std::vector<http_header> headers;
  std::string body;
  // When set, `body` is ignored: the head goes out first, then each piece as it is made. It runs
  // where the handlers run, so it may use the database.
  body_producer stream;

  // Replaces any header of that name.
  void set_header(std::string_view name, std::string value);
  std::string_view header(std::string_view name) const;

  static http_answer with_body(int status, std::string content_type, std::string body);
  static http_answer redirect(int status, std::string location);
};

} // namespace collector
