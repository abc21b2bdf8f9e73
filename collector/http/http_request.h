#pragma once
// A request as the routes see it, whatever library read it off the wire.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

struct http_header {
  std::string name;
  std::string value;
};

// ASCII letters compared without case, as header names and media types are.
bool equal_ignoring_case(std::string_view a, std::string_view b);
// Without the blanks and tabs at either end, as HTTP's optional white space.
std::string_view trimmed_of_blanks(std::string_view text);

struct http_request {
  std::string method; // as sent, "GET", "POST", ...
  std::string target; // as sent
  std::string path;   // the target's path, as sent (the router decodes each segment)
  std::string query;  // what follows '?' in the target, as sent
  int version = 11;   // 10 or 11
  std::vector<http_header> headers;
  std::string body;
  std::string client;              // the client's address (a trusted proxy's X-Forwarded-For included)
  std::string route;               // the pattern of the route that took it, "" for none
  std::vector<std::string> params; // the path segments the route's pattern captured
  // By when the answer must be on its way: the request's own deadline, from its first byte.
  std::chrono::steady_clock::time_point answer_by = std::chrono::steady_clock::time_point::max();

  // The first header of that name, or "".
  std::string_view header(std::string_view name) const;
  // The query parameter's value, percent-decoded ('+' a space); nullopt when absent.
  std::optional<std::string> query_value(std::string_view name) const;
  // Whether Content-Type names exactly this media type ("text/plain"), parameters aside.
  bool has_media_type(std::string_view type) const;
};

// %XX and, in a query, '+' decoded; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

} // namespace collector
