// The reports' routes: POST /api/reports, GET /api/reports/{id}, GET /api/stats, the report's page,
// the list of reports at GET /reports, the upload form's POST /reports and the overview at /.

#include "answers.h"
#include "catalogue.h"
#include "form_data.h"
#include "pages.h"
#include "report_parser.h"
#include "route_groups.h"
#include "run_pages.h"

#include <algorithm>

namespace collector::routes_detail {
namespace {

constexpr std::size_t latest_shown = 12;
constexpr std::size_t matching_models_shown = 5;
constexpr std::size_t reports_per_page = 20;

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

// POST /api/reports: a result.txt as text/plain; 201 and its URL, or 200 for one kept already.
http_answer take_report(database &db, const http_request &req)
{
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
  return stored_answer(db, stored.created, stored.id, "/reports/" + std::to_string(stored.id));
}

// GET /api/reports/{id}
http_answer report_as_json(database &db, const http_request &req)
{
  const std::optional<std::int64_t> id = id_of(req.params[0]);
  const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
  if (!found)
    return error_answer(404, "no such report");
  if (found->hidden)
    return error_answer(410, "the report was taken down");
  return json_answer(200, report_json(*found));
}

// GET /api/stats
http_answer stats_as_json(statistics &stats) { return json_answer(200, stats_json(*stats.current())); }

// GET /reports/{id}: the report's page, where it stands, and the runs of its processor.
http_answer report_page_of(database &db, statistics &stats, run_store &runs, const http_request &req)
{
  const std::optional<std::int64_t> id = id_of(req.params[0]);
  const std::optional<stored_report> found = id ? db.find(*id) : std::nullopt;
  if (!found)
    return page_answer(404, message_page("No such report", "There is no report " + req.params[0] + "."));
  if (found->hidden)
    return page_answer(410, message_page("Report taken down",
                                         "Report " + req.params[0] + " was taken down by the collector's operator."));
  return page_answer(200, report_page(*found, *stats.current(),
                                      matching_runs_section(
                                          runs.processors_matching(found->content.fields[0], matching_models_shown))));
}

// POST /reports: the upload form, which works without script: the file in a multipart body, then its page.
http_answer take_uploaded_report(database &db, const http_request &req)
{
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
  const std::int64_t id = db.store(parsed, now_utc(), req.answer_by).id;
  return http_answer::redirect(303, written_url(db, "/reports/" + std::to_string(id)));
}

// GET /reports?cpu=&page=: the counted reports, newest first, a page at a time.
http_answer reports_page_of(database &db, const http_request &req)
{
  const std::string processor = req.query_value("cpu").value_or("");
  std::size_t page = 1;
  try {
    if (processor.size() > 256)
      throw query_error{"cpu holds at most 256 bytes"};
    page = page_of(req);
  } catch (const query_error &e) {
    return page_answer(400, message_page("Bad request", e.message));
  }
  std::vector<stored_report> listed = db.reports(processor, (page - 1) * reports_per_page, reports_per_page + 1);
  const bool more = listed.size() > reports_per_page;
  if (more)
    listed.pop_back();
  return page_answer(200, reports_page(processor, listed, page, more));
}

// GET /: the counts, the statistics, the latest reports and runs, and how to send one.
http_answer overview(database &db, statistics &stats, run_store &runs, const http_request &req)
{
  return page_answer(
      200, overview_page(*stats.current(), runs.count(), db.latest(latest_shown),
                         send_run_section(host_of(req)) + latest_runs_section(runs.search({}, 0, latest_shown))));
}

} // namespace

void add_report_routes(router &routes, database &db, statistics &stats, run_store &runs)
{
  routes.add("POST", "/api/reports", [&db](const http_request &req) { return take_report(db, req); });
  add_cached(routes, "/api/reports/{}", [&db](const http_request &req) { return report_as_json(db, req); });
  add_cached(routes, "/api/stats", [&stats](const http_request &) { return stats_as_json(stats); });
  add_cached(routes, "/reports/{}",
             [&db, &stats, &runs](const http_request &req) { return report_page_of(db, stats, runs, req); });
  routes.add("POST", "/reports", [&db](const http_request &req) { return take_uploaded_report(db, req); });
  add_cached(routes, "/reports", [&db](const http_request &req) { return reports_page_of(db, req); });
  add_cached(routes, "/", [&db, &stats, &runs](const http_request &req) { return overview(db, stats, runs, req); });
}

} // namespace collector::routes_detail
