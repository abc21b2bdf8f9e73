/*
 * Shared pieces for route handlers: JSON and HTML answers, strict parsing of ids and query
 * numbers, and caching headers. A log position travels through the URL: written_url appends it in
 * hex, and add_cached reads it back from a GET and holds a database::reading_after built from it
 * while the wrapped handler runs.
 */
#include "answers.h"

#include "digest.h"

#include <charconv>
#include <ctime>

namespace collector::routes_detail {

std::string etag_of(std::string_view shown) { return "\"" + sha256_hex(shown).substr(0, 32) + "\""; }

namespace {

constexpr const char *written_parameter = "written";

// The log position a `written` query names; 0 for none or one that is not a position.
std::uint64_t written_of(const http_request &req)
{
  const std::optional<std::string> text = req.query_value(written_parameter);
  // from_chars leaves this at 0 for empty or overflowing text, so the check below only has to
  // catch characters that aren't hex digits.
  std::uint64_t position = 0;
  if (!text ||
      std::from_chars(text->data(), text->data() + text->size(), position, 16).ptr != text->data() + text->size())
    return 0;
  return position;
}

} // namespace

// The path must not carry a query yet, since "?" is appended: position 255 gives "?written=ff".
std::string written_url(const database &db, const std::string &path)
{
  const std::uint64_t position = db.written_position();
  if (position == 0)
    return path;
  // Sixteen hex digits hold any 64-bit position; to_chars writes no terminator, hence the end
  // pointer.
  char hex[17];
  const auto end = std::to_chars(hex, hex + sizeof hex, position, 16).ptr;
  return path + "?" + written_parameter + "=" + std::string(hex, end);
}

http_answer stored_answer(const database &db, bool created, std::int64_t id, const std::string &path)
{
  const std::string url = written_url(db, path);
  http_answer answer = json_answer(created ? 201 : 200, json{{"id", id}, {"url", url}});
  answer.set_header("Location", url);
  return answer;
}

// The handlers keep a reference to caching, so the caller's string must outlive the router.
void add_cached(router &routes, std::string_view pattern, http_handler handler, const std::string &caching)
{
  routes.add("GET", pattern, [&caching, handler = std::move(handler)](const http_request &req) {
    const database::reading_after where(written_of(req));
    http_answer answer = handler(req);
    // Errors and redirects leave here without the caching header or an ETag.
    if (answer.status != 200)
      return answer;
    answer.set_header("Cache-Control", caching);
    // A handler's own ETag is kept, and a streamed answer gets none because its body isn't there
    // to hash.
    if (answer.header("ETag").empty() && !answer.stream)
      answer.set_header("ETag", etag_of(answer.body));
    return answer;
  });
}

http_answer json_answer(int status, const json &body)
{
  return http_answer::with_body(status, "application/json", body.dump());
}

http_answer error_answer(int status, const std::string &message)
{
  return json_answer(status, json{{"error", message}});
}

http_answer page_answer(int status, std::string html)
{
  return http_answer::with_body(status, "text/html; charset=utf-8", std::move(html));
}

std::string now_utc()
{
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::optional<std::int64_t> id_of(const std::string &text)
{
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{} || end != text.data() + text.size() || id <= 0)
    return std::nullopt;
  return id;
}

bool is_api(const http_request &req) { return req.path.rfind("/api/", 0) == 0; }

// A missing or empty value gives otherwise, which isn't compared with most. Zero, trailing text or
// a number above most throws query_error instead of being clamped.
std::size_t positive_query(const http_request &req, const char *name, std::size_t otherwise, std::size_t most)
{
  const std::optional<std::string> value = req.query_value(name);
  if (!value || value->empty())
    return otherwise;
  const std::optional<std::int64_t> n = id_of(*value);
  if (!n || static_cast<std::uint64_t>(*n) > most)
    throw query_error{std::string(name) + " must be a whole number from 1 to " + std::to_string(most)};
  return static_cast<std::size_t>(*n);
}

std::size_t page_of(const http_request &req) { return positive_query(req, "page", 1, 1'000'000); }

} // namespace collector::routes_detail
