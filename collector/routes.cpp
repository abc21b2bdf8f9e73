#include "routes.h"

#include "catalogue.h"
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

const char *const security_policy = "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; "
                                    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

void send_json(httplib::Response &res, int status, const json &body)
{
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response &res, int status, const std::string &message)
{
  send_json(res, status, json{{"error", message}});
}

void send_page(httplib::Response &res, int status, const std::string &html)
{
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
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

json report_json(const stored_report &r)
{
  json body{{"id", r.id}, {"received_at", r.received_at}};
  for (std::size_t i = 0; i < field_keys.size(); ++i)
    body[std::string(field_keys[i])] = r.content.fields[i];
  body["averages"] = r.content.averages;
  return body;
}

json stats_json(const statistics_snapshot &stats)
{
  json tests = json::array();
  for (const ::report::test_entry &test : ::report::catalogue) {
    const distribution &d = stats.tests[static_cast<std::size_t>(test.number) - 1];
    json entry{{"test", test.number}, {"name", std::string(test.name())}, {"count", d.count()}};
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
  case 414: return "Address too long";
  case 415: return "Unsupported media type";
  default: return "Error " + std::to_string(status);
  }
}

bool is_api(const httplib::Request &req) { return req.path.rfind("/api/", 0) == 0; }

} // namespace

void add_routes(httplib::Server &http, database &db, statistics &stats)
{
  http.set_default_headers({{"Content-Security-Policy", security_policy},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Referrer-Policy", "no-referrer"},
                            {"Cache-Control", "no-store"}});

  http.Post("/api/reports", [&](const httplib::Request &req, httplib::Response &res) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("text/plain", 0) != 0)
      return send_error(res, 415, "send the report as text/plain");
    if (req.body.size() > max_report_bytes)
      return send_error(res, 413, "a report holds at most " + std::to_string(max_report_bytes / 1024) + " KiB");
    report parsed;
    try {
      parsed = parse_report(req.body);
    } catch (const report_error &e) {
      return send_error(res, 400, e.what());
    }
    const std::int64_t id = db.store(parsed, now_utc());
    res.set_header("Location", "/reports/" + std::to_string(id));
    send_json(res, 201, json{{"id", id}, {"url", "/reports/" + std::to_string(id)}});
  });

  http.Get(R"(/api/reports/(\d+))", [&](const httplib::Request &req, httplib::Response &res) {
    const std::optional<std::int64_t> id = id_of(req.matches[1]);
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return send_error(res, 404, "no such report");
    send_json(res, 200, report_json(*found));
  });

  http.Get("/api/stats", [&](const httplib::Request &, httplib::Response &res) {
    send_json(res, 200, stats_json(*stats.current()));
  });

  http.Get(R"(/reports/(\d+))", [&](const httplib::Request &req, httplib::Response &res) {
    const std::optional<std::int64_t> id = id_of(req.matches[1]);
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return send_page(res, 404,
                       message_page("No such report", "There is no report " + std::string(req.matches[1]) + "."));
    send_page(res, 200, report_page(*found, *stats.current()));
  });

  // The upload form, which works without script: the file in a multipart body, then its page.
  http.Post("/reports", [&](const httplib::Request &req, httplib::Response &res) {
    if (!req.has_file("report"))
      return send_page(res, 400, message_page("Nothing sent", "Choose your result.txt, then press Send."));
    const std::string text = req.get_file_value("report").content;
    if (text.size() > max_report_bytes)
      return send_page(res, 413, message_page("Too large", "A report holds at most 64 KiB."));
    report parsed;
    try {
      parsed = parse_report(text);
    } catch (const report_error &e) {
      return send_page(res, 400, message_page("This is not a complete test's report", e.what()));
    }
    const std::int64_t id = db.store(parsed, now_utc());
    res.set_redirect("/reports/" + std::to_string(id), 303);
  });

  http.Get("/", [&](const httplib::Request &, httplib::Response &res) {
    send_page(res, 200, overview_page(*stats.current(), db.latest(latest_shown)));
  });

  http.Get("/assets/collector.css", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(std::string(stylesheet()), "text/css; charset=utf-8");
  });
  http.Get("/assets/upload.js", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(std::string(upload_script()), "text/javascript; charset=utf-8");
  });

  // Statuses the library sets itself (404, 413, 400 ...) get a body in the path's own kind.
  http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty())
      return;
    const std::string reason = reason_of(res.status);
    if (is_api(req))
      send_error(res, res.status, reason);
    else
      send_page(res, res.status, message_page(reason, res.status == 404 ? "There is no such page." : reason + "."));
  });

  http.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr failure) {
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
      send_error(res, status, message);
    else
      send_page(res, status, message_page("Something went wrong", message));
  });
}

} // namespace collector
