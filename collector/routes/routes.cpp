#include "routes.h"

#include "catalogue.h"
#include "form_data.h"
#include "html.h"
#include "pages.h"
#include "report_parser.h"
#include "run_pages.h"
#include "run_store.h"
#include "run_validator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace collector {
namespace {

using json = nlohmann::ordered_json;
constexpr std::size_t latest_shown = 12;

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
  case 415: return "Unsupported media type";
  case 429: return "Too many requests";
  case 431: return "Header too large";
  case 501: return "Not implemented";
  case 503: return "Busy";
  case 505: return "HTTP version not supported";
  default: return "Error " + std::to_string(status);
  }
}

bool is_api(const http_request &req) { return req.path.rfind("/api/", 0) == 0; }

constexpr std::size_t api_runs_per_page = 50;
constexpr std::size_t matching_models_shown = 5;

// A query's bad value: the answer says which parameter.
struct query_error {
  std::string message;
};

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

run_filter filter_of(const http_request &req)
{
  run_filter f;
  f.cpu = req.query_value("cpu").value_or("");
  if (f.cpu.size() > 256)
    throw query_error{"cpu holds at most 256 bytes"};
  f.test = static_cast<int>(positive_query(req, "test", 0, last_run_test));
  f.threads = static_cast<std::int64_t>(positive_query(req, "threads", 0, 1 << 20));
  return f;
}

std::size_t page_of(const http_request &req) { return positive_query(req, "page", 1, 1'000'000); }

// The Host the client named, for the command the overview shows; a placeholder for one that is
// missing or holds anything but a host name or address and a port.
std::string host_of(const http_request &req)
{
  const std::string_view host = req.header("Host");
  const bool plain = !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
  });
  return plain ? std::string(host) : "HOST";
}

std::string csv_field(std::string_view text)
{
  if (text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csv_figure(double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

json run_summary_json(const run_summary &r)
{
  return json{{"id", r.id},
              {"url", "/runs/" + std::to_string(r.id)},
              {"received_at", r.received_at},
              {"date", r.date},
              {"processor", r.processor},
              {"threads", r.threads},
              {"tests", r.tests}};
}

} // namespace

namespace {

// korvanis runs: the API that takes them and gives them back, and their pages.
void add_run_routes(router &routes, run_store &runs)
{
  routes.add(
      "POST", "/api/runs",
      [&](const http_request &req) {
        if (!req.has_media_type("application/json"))
          return error_answer(415, "send the run as application/json");
        if (req.body.size() > max_run_bytes)
          return error_answer(413, "a run holds at most 1 MiB");
        run_document run;
        try {
          run = parse_run(req.body);
        } catch (const run_error &e) {
          return json_answer(400, json{{"error", e.what()}, {"at", e.at()}});
        }
        const run_store::stored stored = runs.store(run, now_utc(), req.answer_by);
        const std::string url = "/runs/" + std::to_string(stored.id);
        http_answer answer = json_answer(stored.created ? 201 : 200, json{{"id", stored.id}, {"url", url}});
        answer.set_header("Location", url);
        return answer;
      },
      max_run_bytes + 1);

  routes.add("GET", "/api/runs/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    std::optional<stored_run> found = id ? runs.find(*id) : std::nullopt;
    if (!found)
      return error_answer(404, "no such run");
    return http_answer::with_body(200, "application/json", std::move(found->document));
  });

  // The search's runs, a page at a time, written as they are read: JSON with each document, or
  // CSV with one row per figure.
  routes.add("GET", "/api/runs", [&](const http_request &req) {
    run_filter filter;
    std::size_t page = 1;
    try {
      filter = filter_of(req);
      page = page_of(req);
    } catch (const query_error &e) {
      return error_answer(400, e.message);
    }
    const std::optional<std::string> format = req.query_value("format");
    if (format && *format != "csv" && *format != "json")
      return error_answer(400, "format is json or csv");
    const bool csv = format && *format == "csv";
    auto listed = std::make_shared<std::vector<run_summary>>(
        runs.search(filter, (page - 1) * api_runs_per_page, api_runs_per_page + 1));
    const bool more = listed->size() > api_runs_per_page;
    if (more)
      listed->pop_back();
    auto next = std::make_shared<std::size_t>(0);
    http_answer answer;
    answer.status = 200;
    if (csv) {
      answer.set_header("Content-Type", "text/csv; charset=utf-8");
      answer.set_header("Content-Disposition", "attachment; filename=\"runs-" + std::to_string(page) + ".csv\"");
      answer.stream = [&runs, listed, next, started = false](std::string &out) mutable {
        if (!started) {
          out += "run,date,processor,test,name,threads,line,bytes,best,median,worst,repeats,unit\r\n";
          started = true;
          return !listed->empty();
        }
        const run_summary &r = (*listed)[(*next)++];
        for (const figure_row &f : runs.figures(r))
          out += std::to_string(f.run_id) + "," + csv_field(f.date) + "," + csv_field(f.processor) + "," +
                 std::to_string(f.test) + "," + csv_field(run_test_of(f.test)->name) + "," + std::to_string(f.threads) +
                 "," + csv_field(f.label) + "," + std::to_string(f.bytes) + "," + csv_figure(f.best) + "," +
                 csv_figure(f.median) + "," + csv_figure(f.worst) + "," + std::to_string(f.repeats) + "," +
                 std::string(run_test_of(f.test)->unit) + "\r\n";
        return *next < listed->size();
      };
      return answer;
    }
    answer.set_header("Content-Type", "application/json");
    std::string next_url;
    if (more) {
      next_url = "/api/runs?";
      for (const char *name : {"cpu", "test", "threads"})
        if (const auto value = req.query_value(name); value && !value->empty())
          next_url += std::string(name) + "=" + percent_encode(*value) + "&";
      next_url += "page=" + std::to_string(page + 1);
    }
    answer.stream = [&runs, listed, next, page, next_url, started = false](std::string &out) mutable {
      if (!started) {
        out += "{\"page\":" + std::to_string(page) + ",\"runs\":[";
        started = true;
      } else if (*next < listed->size()) {
        const run_summary &r = (*listed)[(*next)++];
        json entry = run_summary_json(r);
        std::string item = entry.dump();
        const std::optional<stored_run> stored = runs.find(r.id);
        item.pop_back();
        item += ",\"document\":" + (stored ? stored->document : std::string("null")) + "}";
        out += (*next > 1 ? "," : "") + item;
      }
      if (*next < listed->size())
        return true;
      out += "],\"next\":" + (next_url.empty() ? std::string("null") : json(next_url).dump()) + "}";
      return false;
    };
    return answer;
  });

  routes.add("GET", "/runs/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    std::optional<stored_run> found = id ? runs.find(*id) : std::nullopt;
    if (!found)
      return page_answer(404, message_page("No such run", "There is no run " + req.params[0] + "."));
    const run_view view = view_of(std::move(*found));
    const std::vector<headline> headlines = headlines_of(view.run);
    const std::vector<standing> where = runs.standings(headlines, view.run.processor);
    std::vector<headline_standing> standings;
    for (std::size_t i = 0; i < headlines.size(); ++i)
      standings.push_back({headlines[i], where[i]});
    return page_answer(200, run_page(view, standings));
  });

  routes.add("GET", "/compare", [&](const http_request &req) {
    const std::string list = req.query_value("runs").value_or("");
    std::vector<run_view> views;
    std::size_t begin = 0;
    while (begin <= list.size()) {
      const std::size_t comma = std::min(list.find(',', begin), list.size());
      const std::string item = list.substr(begin, comma - begin);
      begin = comma + 1;
      if (item.empty())
        continue;
      const std::optional<std::int64_t> id = id_of(item);
      if (!id)
        return page_answer(400, message_page("Not a run", "\"" + item + "\" is not a run's number."));
      if (views.size() == most_compared)
        return page_answer(400, message_page("Too many runs", "Up to " + std::to_string(most_compared) +
                                                                  " runs can be compared at once."));
      std::optional<stored_run> found = runs.find(*id);
      if (!found)
        return page_answer(404, message_page("No such run", "There is no run " + item + "."));
      views.push_back(view_of(std::move(*found)));
    }
    if (views.empty())
      return page_answer(400, message_page("No runs", "Name the runs to compare: /compare?runs=1,2."));
    return page_answer(200, compare_page(views));
  });

  routes.add("GET", "/cpus", [&](const http_request &req) {
    std::size_t page = 1;
    try {
      page = page_of(req);
    } catch (const query_error &e) {
      return page_answer(400, message_page("Bad request", e.message));
    }
    std::vector<processor_summary> models = runs.processors((page - 1) * runs_per_page, runs_per_page + 1);
    const bool more = models.size() > runs_per_page;
    if (more)
      models.pop_back();
    return page_answer(200, processors_page(models, page, more));
  });

  routes.add("GET", "/cpus/{}", [&](const http_request &req) {
    const std::optional<processor_summary> model = runs.processor(req.params[0]);
    if (!model)
      return page_answer(404, message_page("No such processor", "No run names the processor " + req.params[0] + "."));
    run_filter of_model;
    of_model.processor = model->processor;
    return page_answer(200,
                       processor_page(*model, runs.spreads(model->processor), runs.search(of_model, 0, runs_per_page)));
  });

  routes.add("GET", "/runs", [&](const http_request &req) {
    run_filter filter;
    std::size_t page = 1;
    try {
      filter = filter_of(req);
      page = page_of(req);
    } catch (const query_error &e) {
      return page_answer(400, message_page("Bad request", e.message));
    }
    std::vector<run_summary> found = runs.search(filter, (page - 1) * runs_per_page, runs_per_page + 1);
    const bool more = found.size() > runs_per_page;
    if (more)
      found.pop_back();
    return page_answer(200, search_page(filter, found, page, more));
  });
}

} // namespace

void add_routes(router &routes, database &db, statistics &stats, run_store &runs, operations &ops)
{
  routes.set_common_headers({{"Content-Security-Policy", security_policy},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Cache-Control", "no-store"}});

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
    if (const std::string refusal = refusal_of(parsed); !refusal.empty())
      return error_answer(400, refusal);
    const database::stored_id stored = db.store(parsed, now_utc(), req.answer_by);
    const std::string url = "/reports/" + std::to_string(stored.id);
    http_answer answer = json_answer(stored.created ? 201 : 200, json{{"id", stored.id}, {"url", url}});
    answer.set_header("Location", url);
    return answer;
  });

  routes.add("GET", "/api/reports/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return error_answer(404, "no such report");
    if (found->hidden)
      return error_answer(410, "the report was taken down");
    return json_answer(200, report_json(*found));
  });

  routes.add("GET", "/api/stats", [&](const http_request &) { return json_answer(200, stats_json(*stats.current())); });

  routes.add("GET", "/reports/{}", [&](const http_request &req) {
    const std::optional<std::int64_t> id = id_of(req.params[0]);
    const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
    if (!found)
      return page_answer(404, message_page("No such report", "There is no report " + req.params[0] + "."));
    if (found->hidden)
      return page_answer(410, message_page("Report taken down",
                                           "Report " + req.params[0] + " was taken down by the collector's operator."));
    return page_answer(200, report_page(*found, *stats.current(),
                                        matching_runs_section(runs.processors_matching(found->content.fields[0],
                                                                                       matching_models_shown))));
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
    if (const std::string refusal = refusal_of(parsed); !refusal.empty())
      return page_answer(400, message_page("The report does not say which machine it is", refusal));
    return http_answer::redirect(303, "/reports/" + std::to_string(db.store(parsed, now_utc(), req.answer_by).id));
  });

  routes.add("GET", "/", [&](const http_request &req) {
    return page_answer(
        200, overview_page(*stats.current(), db.latest(latest_shown),
                           send_run_section(host_of(req)) + latest_runs_section(runs.search({}, 0, latest_shown))));
  });

  add_run_routes(routes, runs);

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

  // For the operator, from the addresses allowed to see them.
  routes.add("GET", "/metrics", [&](const http_request &req) {
    if (!ops.metrics_from.contains(req.client))
      return error_answer(403, "the metrics are not shown to this address");
    std::string text = ops.counters.text();
    text += "# HELP collector_open_connections Connections open now.\n# TYPE collector_open_connections gauge\n"
            "collector_open_connections " +
            std::to_string(ops.open_connections()) +
            "\n# HELP collector_reports_stored_total Reports stored by this collector.\n"
            "# TYPE collector_reports_stored_total counter\ncollector_reports_stored_total " +
            std::to_string(db.stored_here()) + "\n";
    text += "# HELP collector_database_errors_total Database errors met, by kind.\n"
            "# TYPE collector_database_errors_total counter\n";
    const std::array<std::uint64_t, database_error::kinds> errors = db.errors();
    for (std::size_t k = 0; k < errors.size(); ++k)
      text += "collector_database_errors_total{kind=\"" +
              metric_label(database_error::name(static_cast<database_error::kind>(k))) + "\"} " +
              std::to_string(errors[k]) + "\n";
    return http_answer::with_body(200, "text/plain; version=0.0.4; charset=utf-8", std::move(text));
  });

  // For load balancers and monitors: whether the database answers, and if not, why.
  routes.add("GET", "/healthz", [&](const http_request &) {
    try {
      db.ping();
    } catch (const database_error &e) {
      ops.log.error(e.what());
      http_answer answer = http_answer::with_body(503, "text/plain; charset=utf-8",
                                                  "the database is not available (" + std::string(e.name()) + ")\n");
      answer.set_header("Retry-After", "5");
      return answer;
    }
    return http_answer::with_body(200, "text/plain; charset=utf-8", "ok\n");
  });

  routes.on_failure([&](const http_request &req, std::exception_ptr failure) {
    int status = 500;
    std::string message = "internal error";
    try {
      std::rethrow_exception(failure);
    } catch (const database_error &e) {
      // Nothing was stored; the client may send it again once the database has had its time.
      status = 503;
      message = "the database is not available (" + std::string(e.name()) + ")";
      ops.log.error(e.what());
    } catch (const std::exception &e) {
      ops.log.error(e.what());
    }
    http_answer answer = is_api(req) ? error_answer(status, message)
                                     : page_answer(status, message_page("Something went wrong", message));
    if (status == 503)
      answer.set_header("Retry-After", std::to_string(database::work_deadline.count()));
    return answer;
  });
}

} // namespace collector
