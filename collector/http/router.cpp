/*
 * Finds the handler for a request by comparing its decoded path segments with those of the routes,
 * in the order the routes were added. add() splits a pattern with the same segments_of() that
 * handle() and body_limit() use on a request's path, so both sides compare segment by segment.
 * handle() runs the handler, passes a GET answer through unless_not_modified() and takes its
 * refusals from refuse(). It writes to the request, but leaves the route table as it is.
 */
#include "router.h"

#include <algorithm>
#include <optional>

namespace collector {
namespace {

// Split where the target has a '/', then each segment decoded once: an encoded '/' stays in its
// segment. Empty, which matches no route, for a malformed escape or a path not from the root.
std::vector<std::string> segments_of(std::string_view path)
{
  if (path.empty() || path.front() != '/')
    return {};
  std::vector<std::string> segments;
  std::size_t begin = 1;
  // With `<=` an empty last segment is kept: "/" gives one empty segment and "/a/" gives "a" and
  // "", so "/a/" does not match a route for "/a".
  while (begin <= path.size()) {
    const std::size_t slash = std::min(path.find('/', begin), path.size());
    std::optional<std::string> segment = percent_decode(path.substr(begin, slash - begin), false);
    if (!segment)
      return {};
    segments.push_back(std::move(*segment));
    begin = slash + 1;
  }
  return segments;
}

// Whether an If-None-Match value names `etag`: "*", or a list of entity tags compared weakly, as
// RFC 9110 asks of If-None-Match.
bool names_tag(std::string_view if_none_match, std::string_view etag)
{
  if (trimmed_of_blanks(if_none_match) == "*")
    return true;
  while (!if_none_match.empty()) {
    const std::size_t comma = std::min(if_none_match.find(','), if_none_match.size());
    std::string_view tag = trimmed_of_blanks(if_none_match.substr(0, comma));
    if (tag.substr(0, 2) == "W/")
      tag.remove_prefix(2);
    if (tag == etag)
      return true;
    // The last tag has no comma after it, so comma is the size and comma + 1 would run past the
    // end; the smaller value empties the view and ends the loop.
    if_none_match.remove_prefix(std::min(comma + 1, if_none_match.size()));
  }
  return false;
}

} // namespace

http_answer router::unless_not_modified(const http_request &request, http_answer answer)
{
  const std::string_view etag = answer.header("ETag");
  const std::string_view asked = request.header("If-None-Match");
  if (answer.status != 200 || etag.empty() || asked.empty() || !names_tag(asked, etag))
    return answer;
  // What a 200 would have said of caching, without its content.
  http_answer unchanged;
  unchanged.status = 304;
  for (const char *kept : {"ETag", "Cache-Control", "Vary", "Expires", "Content-Location"})
    if (const std::string_view value = answer.header(kept); !value.empty())
      unchanged.set_header(kept, std::string(value));
  return unchanged;
}

void router::add(std::string method, std::string_view pattern, http_handler handler, std::size_t body_bytes)
{
  // A pattern has to start with '/': one that segments_of() turns down is stored with no segments,
  // and would then match the request paths it turns down.
  routes_.push_back({std::move(method), segments_of(pattern), std::string(pattern), std::move(handler), body_bytes});
}

std::size_t router::body_limit(std::string_view method, std::string_view path, std::size_t otherwise) const
{
  const std::vector<std::string> segments = segments_of(path);
  for (const route &r : routes_)
    if (r.body_bytes > 0 && r.method == method && matches(r, segments, nullptr))
      return r.body_bytes;
  return otherwise;
}

bool router::matches(const route &r, const std::vector<std::string> &segments, std::vector<std::string> *params)
{
  if (segments.size() != r.segments.size())
    return false;
  // A "{}" takes a segment of whatever text except an empty one: "/runs/{}" matches "/runs/7" but
  // not "/runs/".
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (r.segments[i] != "{}" ? segments[i] != r.segments[i] : segments[i].empty())
      return false;
  if (params != nullptr)
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (r.segments[i] == "{}")
        params->push_back(segments[i]);
  return true;
}

http_answer router::handle(http_request &request) const
{
  // HEAD is looked up as GET and gets the 304 check too; request.method itself stays HEAD.
  const std::string &method = request.method == "HEAD" ? std::string("GET") : request.method;
  std::string allowed;
  const std::vector<std::string> segments = segments_of(request.path);
  for (const route &r : routes_) {
    if (!matches(r, segments, nullptr))
      continue;
    // The first route on this path names the request even if its method differs, so a 405 still
    // carries a pattern.
    if (request.route.empty())
      request.route = r.pattern;
    if (r.method == method) {
      request.route = r.pattern;
      request.params.clear();
      matches(r, segments, &request.params);
      // A wait other than 0 refuses the request before its handler runs, and becomes the
      // Retry-After value.
      if (const long wait = method == "POST" && post_limit_ != nullptr ? post_limit_->take(request.client) : 0) {
        http_answer answer = refuse(request, 429);
        answer.set_header("Retry-After", std::to_string(wait));
        return answer;
      }
      try {
        http_answer answer = r.handler(request);
        return method == "GET" ? unless_not_modified(request, std::move(answer)) : answer;
      } catch (...) {
        return failure_ ? failure_(request, std::current_exception()) : refuse(request, 500);
      }
    }
    // Reached when the path fits but the method does not. For DELETE on a path with GET and POST
    // routes, added in that order, this builds "GET, HEAD, POST".
    allowed += (allowed.empty() ? "" : ", ") + r.method + (r.method == "GET" ? ", HEAD" : "");
  }
  if (allowed.empty())
    return refuse(request, 404);
  http_answer answer = refuse(request, 405);
  answer.set_header("Allow", allowed);
  return answer;
}

http_answer router::refuse(const http_request &request, int status) const
{
  if (!refusal_) {
    http_answer answer;
    answer.status = status;
    return answer;
  }
  return refusal_(request, status);
}

} // namespace collector
