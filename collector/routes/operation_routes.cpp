// The operator's routes: GET /metrics (from the allowed addresses) and GET /healthz; and how
// refusals and failures are answered.

#include "answers.h"
#include "pages.h"
#include "route_groups.h"

#include <algorithm>
#include <array>

namespace collector::routes_detail {
namespace {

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

// GET /metrics: the counters in Prometheus's text, for the addresses allowed to see them.
http_answer metrics_text(database &db, operations &ops, const http_request &req)
{
  if (!ops.metrics_from.contains(req.client))
    return error_answer(403, "the metrics are not shown to this address");
  std::string text = ops.counters.text();
  text += "# HELP collector_open_connections Connections open now.\n# TYPE collector_open_connections gauge\n"
          "collector_open_connections " +
          std::to_string(ops.open_connections()) +
          "\n# HELP collector_reports_stored_total Reports stored by this collector.\n"
          "# TYPE collector_reports_stored_total counter\ncollector_reports_stored_total " +
          std::to_string(db.stored_here()) +
          "\n# HELP collector_database_answering Whether the database answers: PostgreSQL's primary the"
          " collector's last question, within a second.\n# TYPE collector_database_answering gauge\ncollector_database_answering " +
          (db.answering() ? "1" : "0") + "\n";
  text += "# HELP collector_database_errors_total Database errors met, by kind.\n"
          "# TYPE collector_database_errors_total counter\n";
  const std::array<std::uint64_t, database_error::kinds> errors = db.errors();
  for (std::size_t k = 0; k < errors.size(); ++k)
    text += "collector_database_errors_total{kind=\"" +
            metric_label(database_error::name(static_cast<database_error::kind>(k))) + "\"} " +
            std::to_string(errors[k]) + "\n";
  if (const std::vector<database::read_source> sources = db.read_sources(); !sources.empty()) {
    std::string up = "# HELP collector_read_source_up Whether reads go to the database server: the primary when it"
                     " answers, a replica while it keeps up.\n# TYPE collector_read_source_up gauge\n";
    std::string behind = "# HELP collector_replica_behind_bytes Bytes of the primary's log a replica has not"
                         " replayed.\n# TYPE collector_replica_behind_bytes gauge\n";
    std::string reads = "# HELP collector_database_reads_total Reads done on each database server.\n"
                        "# TYPE collector_database_reads_total counter\n";
    for (const database::read_source &source : sources) {
      const std::string label = "{source=\"" + metric_label(source.name) + "\"} ";
      up +=
          "collector_read_source_up" + label + (source.now == database::read_source::state::in_use ? "1" : "0") + "\n";
      if (&source != &sources.front())
        behind += "collector_replica_behind_bytes" + label + std::to_string(source.behind_bytes) + "\n";
      reads += "collector_database_reads_total" + label + std::to_string(source.reads) + "\n";
    }
    text += up + behind + reads;
  }
  return http_answer::with_body(200, "text/plain; version=0.0.4; charset=utf-8", std::move(text));
}

// With replicas, /healthz: a line for each database server. Reads are served while any of them
// can take them; writes only while the primary answers.
http_answer health_of_sources(const std::vector<database::read_source> &sources)
{
  using state = database::read_source::state;
  const bool primary = sources.front().now == state::in_use;
  const bool readable =
      std::any_of(sources.begin(), sources.end(), [](const auto &s) { return s.now == state::in_use; });
  std::string text = primary    ? "ok\n"
                     : readable ? "reads only: the primary is not available\n"
                                : "the database is not available\n";
  for (const database::read_source &source : sources) {
    const bool is_primary = &source == &sources.front();
    text += source.name + ": ";
    if (source.now == state::in_use)
      text += is_primary ? "up" : "in use";
    else if (source.now == state::behind)
      text += "left out, behind by " + std::to_string(source.behind_bytes) + " bytes";
    else
      text += is_primary ? "unavailable" : "left out, unavailable";
    text += "\n";
  }
  http_answer answer = http_answer::with_body(readable ? 200 : 503, "text/plain; charset=utf-8", std::move(text));
  if (!readable)
    answer.set_header("Retry-After", "5");
  return answer;
}

// What a client is told of the database's failure: its kind, and what the collector itself knows
// of it (whether the write may be kept after all, what the operator must do).
std::string unavailable(const database_error &e)
{
  return "the database is not available (" + std::string(e.name()) + ")" +
         (e.explanation().empty() ? "" : ": " + e.explanation());
}

// GET /healthz: for load balancers and monitors, whether the database answers and can be
// written, and if not, why.
http_answer health(database &db, operations &ops)
{
  if (const std::vector<database::read_source> sources = db.read_sources(); !sources.empty())
    return health_of_sources(sources);
  try {
    db.check_health();
  } catch (const database_error &e) {
    ops.log.error(e.what());
    http_answer answer = http_answer::with_body(503, "text/plain; charset=utf-8", unavailable(e) + "\n");
    answer.set_header("Retry-After", "5");
    return answer;
  }
  return http_answer::with_body(200, "text/plain; charset=utf-8", "ok\n");
}

// Refusals get a body in the path's own kind.
http_answer refusal(const http_request &req, int status)
{
  const std::string reason = reason_of(status);
  if (is_api(req))
    return error_answer(status, reason);
  return page_answer(status, message_page(reason, status == 404 ? "There is no such page." : reason + "."));
}

// A handler's exception: 503 for the database's (the client may send it again once the database
// has had its time; nothing was stored unless the answer says it may be kept), 500 for any other,
// logged either way.
http_answer failure(operations &ops, const http_request &req, std::exception_ptr failed)
{
  int status = 500;
  std::string message = "internal error";
  try {
    std::rethrow_exception(failed);
  } catch (const database_error &e) {
    status = 503;
    message = unavailable(e);
    ops.log.error(e.what());
  } catch (const std::exception &e) {
    ops.log.error(e.what());
  }
  http_answer answer =
      is_api(req) ? error_answer(status, message) : page_answer(status, message_page("Something went wrong", message));
  if (status == 503)
    answer.set_header("Retry-After", std::to_string(database::work_deadline.count()));
  return answer;
}

} // namespace

void add_operation_routes(router &routes, database &db, operations &ops)
{
  routes.add("GET", "/metrics", [&db, &ops](const http_request &req) { return metrics_text(db, ops, req); });
  routes.add("GET", "/healthz", [&db, &ops](const http_request &) { return health(db, ops); });
}

void add_error_answers(router &routes, operations &ops)
{
  routes.on_refusal(refusal);
  routes.on_failure([&ops](const http_request &req, std::exception_ptr failed) { return failure(ops, req, failed); });
}

} // namespace collector::routes_detail
