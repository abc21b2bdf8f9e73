/*
 * Binds the collector's URLs to handlers and builds their answers, JSON under /api/ and HTML pages
 * or assets elsewhere. An upload, plain text through the API or a file in a form, is checked for
 * size, parsed, stored with the current UTC time and answered with its new URL. The reading routes
 * look a report up by id or render the current statistics snapshot. Refusals and exceptions end in
 * two shared handlers that choose JSON or HTML by the path. The handlers hold db and stats by
 * reference, so both must outlive the router.
 */
#include "routes.h"

#include "catalogue.h"
#include "form_data.h"
#include "pages.h"
#include "report_parser.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>

namespace collector {
namespace {

using json = nlohmann::ordered_json;
constexpr std::size_t latest_shown = 12;

// With default-src 'none' a page may load only what the later directives name, and inline script
// and styles stay blocked, so the stylesheet and the upload script need routes of their own.
const char *const security_policy = "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; "
                                    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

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
  // A four-digit year makes 20 characters and the terminator, well within the buffer.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The whole text must be one positive decimal number: "12" gives 12, while "", "12a", "0", "-3"
// and a value too large for 64 signed bits give nullopt.
std::optional<std::int64_t> id_of(const std::string &text)
{
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{} || end != text.data() + text.size() || id <= 0)
    return std::nullopt;
  return id;
}

json report_json(const stored_report &r)
{
  json body{{"id", r.id}, {"received_at", r.received_at}};
  // field_keys and fields share one order, so the index alone pairs a name with its value.
  for (std::size_t i = 0; i < field_keys.size(); ++i)
    body[std::string(field_keys[i])] = r.content.fields[i];
  body["averages"] = r.content.averages;
  return body;
}

json stats_json(const statistics_snapshot &stats)
{
  json tests = json::array();
  for (const ::report::test_entry &test : ::report::catalogue) {
    // Test numbers start at 1 and the array at 0, so test 1 reads tests[0]; a catalogue number of
    // 0 would wrap to a huge index.
    const distribution &d = stats.tests[static_cast<std::size_t>(test.number) - 1];
    json entry{{"test", test.number}, {"name", std::string(test.name())}, {"count", d.count()}};
    // Without reports the four figures become null, which a client can tell from a measured 0.
    // Both branches are wrapped in json because ?: needs a common type.
    const bool any = d.count() > 0;
    entry["min"] = any ? json(d.min()) : json(nullptr);
    entry["median"] = any ? json(d.median()) : json(nullptr);
    entry["p90"] = any ? json(d.p90()) : json(nullptr);
    entry["max"] = any ? json(d.max()) : json(nullptr);
    tests.push_back(entry);
  }
  return json{{"reports", stats.reports}, {"tests", tests}};
}

std::string reason_of(int status)
{
  switch (status) {
  case 400: return "Bad request";
  case 404: return "Not found";
  case 405: return "Method not allowed";
  case 413: return "Too large";
  case 415: return "Unsupported media type";
  case 431: return "Header too large";
  case 501: return "Not implemented";
  case 503: return "Busy";
  case 505: return "HTTP version not supported";
  // A code not listed still gets a text: 500 becomes "Error 500".
  default: return "Error " + std::to_string(status);
  }
}

// rfind from position 0 can match only at the start, so this is a prefix test; "/api" without the
// closing slash counts as a page.
bool is_api(const http_request &req) { return req.path.rfind("/api/", 0) == 0; }

} // namespace

void add_routes(router &routes, database &db, statistics &stats)
{
  routes.set_common_headers({{"Content-Security-Policy", security_policy},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Cache-Control", "no-store"}});

  // Media type and size are checked before the parse, and nothing is stored until the parse
  // succeeds. A body of exactly max_report_bytes still passes.
  routes.add("POST", "/api/reports", [&](const http_request &req) {
    if (!req.has_media_type("text/plain"))
      return error_answer(415, "send the report as text/plain");
    if (req.body.size() > max_report_bytes)
      return error_answer(413, "a report holds at most " + std::to_string(max_report_bytes / 1024) + " KiB");
    report parsed;
    try {
      parsed = parse_report(req.body);
    } catch (const report_error &e) {
      return error_answer(400, e.what());
    }
    const std::int64_t id = db.store(parsed, now_utc());
    http_answer answer = json_answer(201, json{{"id", id}, {"url", "/reports/" + std::to_string(id)}});
    answer.set_header("Location", "/reports/" + std::to_string(id));
    return answer;
  });

  routes.add("GET", "/api/reports/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    // A malformed id never reaches the database and gets the same 404 as an unknown one.
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return error_answer(404, "no such report");
    return json_answer(200, report_json(*found));
  });

  routes.add("GET", "/api/stats", [&](const http_request &) { return json_answer(200, stats_json(*stats.current())); });

  routes.add("GET", "/reports/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return page_answer(404, message_page("No such report", "There is no report " + req.params[0] + "."));
    return page_answer(200, report_page(*found, *stats.current()));
  });

  // The upload form, which works without script: the file in a multipart body, then its page.
  routes.add("POST", "/reports", [&](const http_request &req) {
    const std::optional<std::string> text = form_field(req.header("Content-Type"), req.body, "report");
    if (!text)
      return page_answer(400, message_page("Nothing sent", "Choose your result.txt, then press Send."));
    if (text->size() > max_report_bytes)
      return page_answer(413, message_page("Too large", "A report holds at most 64 KiB."));
    report parsed;
    try {
      parsed = parse_report(*text);
    } catch (const report_error &e) {
      return page_answer(400, message_page("This is not a complete test's report", e.what()));
    }
    const std::int64_t id = db.store(parsed, now_utc());
    // A 303 makes the browser fetch the report's page with GET, so reloading that page doesn't
    // send the file again.
    return http_answer::redirect(303, "/reports/" + std::to_string(id));
  });

  routes.add("GET", "/", [&](const http_request &) {
    return page_answer(200, overview_page(*stats.current(), db.latest(latest_shown)));
  });

  routes.add("GET", "/assets/collector.css", [](const http_request &) {
    return http_answer::with_body(200, "text/css; charset=utf-8", std::string(stylesheet()));
  });
  routes.add("GET", "/assets/upload.js", [](const http_request &) {
    return http_answer::with_body(200, "text/javascript; charset=utf-8", std::string(upload_script()));
  });

  // Refusals get a body in the path's own kind.
  routes.on_refusal([](const http_request &req, int status) {
    const std::string reason = reason_of(status);
    if (is_api(req))
      return error_answer(status, reason);
    return page_answer(status, message_page(reason, status == 404 ? "There is no such page." : reason + "."));
  });

  // Rethrowing the pointer is how the exception's type is learned. Its detail goes to stderr,
  // while the client gets fixed wording, with 503 for a database_error and 500 for other standard
  // exceptions.
  routes.on_failure([](const http_request &req, std::exception_ptr failure) {
    int status = 500;
    std::string message = "internal error";
    try {
      std::rethrow_exception(failure);
    } catch (const database_error &e) {
      status = 503;
      message = "the database is not available";
      std::cerr << "korvanis-collector: " << e.what() << '\n';
    } catch (const std::exception &e) {
      std::cerr << "korvanis-collector: " << e.what() << '\n';
    }
    if (is_api(req))
      return error_answer(status, message);
    return page_answer(status, message_page("Something went wrong", message));
  });
}

} // namespace collector
