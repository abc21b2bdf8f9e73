// korvanis runs' routes: POST /api/runs, GET /api/runs/{id}, the search's GET /api/runs in JSON or
// CSV, and the pages: a run, a comparison, the processors, one processor, the search.

#include "answers.h"
#include "html.h"
#include "pages.h"
#include "route_groups.h"
#include "run_pages.h"
#include "run_validator.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace collector::routes_detail {
namespace {

constexpr std::size_t api_runs_per_page = 50;
constexpr std::size_t csv_runs_per_batch = 200;

run_filter filter_of(const http_request &req)
{
  run_filter f;
  f.cpu = req.query_value("cpu").value_or("");
  if (f.cpu.size() > 256)
    throw query_error{"cpu holds at most 256 bytes"};
  f.memory = req.query_value("memory").value_or("");
  if (f.memory.size() > 256)
    throw query_error{"memory holds at most 256 bytes"};
  f.test = static_cast<int>(positive_query(req, "test", 0, last_run_test));
  f.threads = static_cast<std::int64_t>(positive_query(req, "threads", 0, 1 << 20));
  f.sort = req.query_value("sort").value_or("");
  const std::vector<std::string> keys = headline_keys();
  if (!f.sort.empty() && std::find(keys.begin(), keys.end(), f.sort) == keys.end())
    throw query_error{"sort is a headline figure's key, such as 6.triad"};
  const std::string order = req.query_value("order").value_or("");
  if (!order.empty() && order != "best" && order != "worst")
    throw query_error{"order is best or worst"};
  f.worst_first = order == "worst";
  f.where = req.query_value("where").value_or("");
  const bool level = f.where.size() == 2 && f.where[0] == 'L' && f.where[1] >= '1' && f.where[1] <= '9';
  if (!f.where.empty() && !level && f.where != "memory" && f.where != unknown_place)
    throw query_error{"where is L1 to L9, memory or unknown"};
  if (f.sort.empty() && (!order.empty() || !f.where.empty()))
    throw query_error{"order and where go with sort"};
  return f;
}

// A text cell: quoted when it holds what ends a cell or a row. One that a spreadsheet would take
// for a formula (=, +, -, @, tab or CR first) starts with a single quote inside its quotes, so it
// shows as the text it is. The numbers the collector writes itself go out as numbers.
std::string csv_text(std::string_view text)
{
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(text);
  std::string quoted = formula ? "\"'" : "\"";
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

// As korvanis takes -g: the shortest text of the number.
std::string csv_number(double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%g", value);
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
              {"tests", r.tests},
              {"ran_with", r.ran_with},
              {"memory", r.memory}};
}

// POST /api/runs: korvanis's JSON document; 201 and its URL, or 200 for one kept already.
http_answer take_run(database &db, run_store &runs, const http_request &req)
{
  if (!req.has_media_type("application/json"))
    return error_answer(415, "send the run as application/json");
  if (req.body.size() > max_run_bytes)
    return error_answer(413, run_size_refusal());
  run_document run;
  try {
    run = parse_run(req.body);
  } catch (const run_error &e) {
    return json_answer(400, json{{"error", e.what()}, {"at", e.at()}});
  }
  const run_store::stored stored = runs.store(run, now_utc(), req.answer_by);
  return stored_answer(db, stored.created, stored.id, "/runs/" + std::to_string(stored.id));
}

// GET /api/runs/{id}: the document as it was stored.
http_answer run_as_json(run_store &runs, const http_request &req)
{
  const std::optional<std::int64_t> id = id_of(req.params[0]);
  std::optional<stored_run> found = id ? runs.find(*id) : std::nullopt;
  if (!found)
    return error_answer(404, "no such run");
  if (found->hidden)
    return error_answer(410, "the run was taken down");
  return http_answer::with_body(200, "application/json", std::move(found->document));
}

http_answer run_taken_down(const std::string &id)
{
  return page_answer(410, message_page("Run taken down", "Run " + id + " was taken down by the collector's operator."));
}

// Runs to list, a batch at a time, newest first; an empty batch once all are given.
using run_batches = std::function<std::vector<run_summary>()>;

// The CSV of runs, one row per figure, written a run at a time.
http_answer runs_as_csv(run_store &runs, run_batches next_batch, const std::string &file_name)
{
  http_answer answer;
  answer.status = 200;
  answer.set_header("Content-Type", "text/csv; charset=utf-8");
  answer.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  answer.stream = [&runs, next_batch = std::move(next_batch), batch = std::vector<run_summary>(), next = std::size_t{0},
                   started = false](std::string &out) mutable {
    if (!started) {
      out += "run,received,date,processor,memory,test,name,threads,gigabytes,megabytes,kernels,line,bytes,where,"
             "best,median,worst,repeats,unit\r\n";
      started = true;
    } else {
      const run_summary &r = batch[next++];
      // A run taken down since it was listed is left out.
      if (const std::optional<parsed_run> view = runs.find_parsed(r.id); view && !view->hidden) {
        for (const run_test &t : view->run->tests)
          for (const run_line &l : t.lines)
            out += std::to_string(r.id) + "," + csv_text(r.received_at) + "," + csv_text(r.date) + "," +
                   csv_text(r.processor) + "," + csv_text(r.memory) + "," + std::to_string(t.test) + "," +
                   csv_text(run_test_of(t.test)->name) + "," + std::to_string(t.threads) + "," +
                   csv_number(t.gigabytes) + "," + std::to_string(t.megabytes) + "," + csv_text(t.kernels) + "," +
                   csv_text(l.label) + "," + std::to_string(l.bytes) + "," + csv_text(l.where) + "," +
                   csv_figure(l.best) + "," + csv_figure(l.median) + "," + csv_figure(l.worst) + "," +
                   std::to_string(l.repeats) + "," + csv_text(t.unit) + "\r\n";
      }
    }
    if (next == batch.size()) {
      batch = next_batch();
      next = 0;
    }
    return !batch.empty();
  };
  return answer;
}

// Every run of the search, newest first whatever the sort, read a batch at a time below the last id
// given: runs stored meanwhile neither repeat a row nor shift one, and no more than a batch is held.
// A run's rows never change, so the count of changes to the runs (stored, hidden, shown again,
// deleted) names the whole listing.
http_answer every_run_as_csv(run_store &runs, run_filter filter)
{
  const std::int64_t changes = runs.changes();
  filter.sort.clear();
  filter.where.clear();
  filter.worst_first = false;
  auto below = std::make_shared<run_filter>(std::move(filter));
  const auto next_batch = [&runs, below] {
    std::vector<run_summary> batch = runs.search(*below, 0, csv_runs_per_batch);
    if (!batch.empty())
      below->before = batch.back().id;
    return batch;
  };
  std::optional<std::vector<run_summary>> first = next_batch();
  http_answer answer = runs_as_csv(
      runs,
      [first = std::move(first), next_batch]() mutable {
        if (!first)
          return next_batch();
        std::vector<run_summary> batch = std::move(*first);
        first.reset();
        return batch;
      },
      "runs.csv");
  answer.set_header("ETag", etag_of("csv,every," + std::to_string(changes)));
  return answer;
}

// The JSON of listed runs, each with its document, and the next page's URL when there is more.
http_answer runs_as_json(run_store &runs, std::shared_ptr<std::vector<run_summary>> listed, std::size_t page, bool more,
                         const http_request &req)
{
  http_answer answer;
  answer.status = 200;
  auto next = std::make_shared<std::size_t>(0);
  answer.set_header("Content-Type", "application/json");
  std::string next_url;
  if (more) {
    next_url = "/api/runs?";
    for (const char *name : {"cpu", "memory", "test", "threads", "sort", "order", "where"})
      if (const auto value = req.query_value(name); value && !value->empty())
        next_url += std::string(name) + "=" + percent_encode(*value) + "&";
    next_url += "page=" + std::to_string(page + 1);
  }
  const std::string filter_sort = req.query_value("sort").value_or("");
  answer.stream = [&runs, listed, next, page, next_url, filter_sort, started = false](std::string &out) mutable {
    if (!started) {
      out += "{\"page\":" + std::to_string(page) + ",\"runs\":[";
      started = true;
    } else if (*next < listed->size()) {
      const run_summary &r = (*listed)[(*next)++];
      json entry = run_summary_json(r);
      if (r.figure)
        entry["figure"] = json{{"key", filter_sort}, {"value", *r.figure}, {"where", r.figure_where}};
      std::string item = entry.dump();
      std::optional<stored_run> stored = runs.find(r.id);
      if (stored && stored->hidden) // taken down since it was listed
        stored.reset();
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
}

// GET /api/runs: the search's runs, written as they are read: JSON with each document, a page at
// a time; CSV with one row per figure, of every run or of the page asked for.
http_answer search_runs(run_store &runs, const http_request &req)
{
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
  if (csv && !req.query_value("page"))
    return every_run_as_csv(runs, std::move(filter));
  auto listed = std::make_shared<std::vector<run_summary>>(
      runs.search(filter, (page - 1) * api_runs_per_page, api_runs_per_page + 1));
  const bool more = listed->size() > api_runs_per_page;
  if (more)
    listed->pop_back();
  // Written as it is read, so validated by what it lists: a run's rows never change.
  std::string listed_ids = csv ? "csv" : "json";
  for (const run_summary &r : *listed)
    listed_ids += "," + std::to_string(r.id);
  http_answer answer =
      csv ? runs_as_csv(
                runs, [listed] { return std::exchange(*listed, {}); }, "runs-" + std::to_string(page) + ".csv")
          : runs_as_json(runs, std::move(listed), page, more, req);
  answer.set_header("ETag", etag_of(listed_ids + (more ? ",more" : "")));
  return answer;
}

// GET /runs/{id}: the run's page, each headline where it stands.
http_answer run_page_of(run_store &runs, const http_request &req)
{
  const std::optional<std::int64_t> id = id_of(req.params[0]);
  std::optional<parsed_run> found = id ? runs.find_parsed(*id) : std::nullopt;
  if (!found)
    return page_answer(404, message_page("No such run", "There is no run " + req.params[0] + "."));
  if (found->hidden)
    return run_taken_down(req.params[0]);
  const std::vector<headline> headlines = headlines_of(*found->run);
  const std::vector<standing> where = runs.standings(headlines, found->run->processor);
  std::vector<headline_standing> standings;
  for (std::size_t i = 0; i < headlines.size(); ++i)
    standings.push_back({headlines[i], where[i]});
  return page_answer(200, run_page(*found, standings));
}

// GET /compare?runs=1,2: runs side by side.
http_answer compare_runs(run_store &runs, const http_request &req)
{
  const std::string list = req.query_value("runs").value_or("");
  std::vector<parsed_run> views;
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
    std::optional<parsed_run> found = runs.find_parsed(*id);
    if (!found)
      return page_answer(404, message_page("No such run", "There is no run " + item + "."));
    if (found->hidden)
      return run_taken_down(item);
    views.push_back(std::move(*found));
  }
  if (views.empty())
    return page_answer(400, message_page("No runs", "Name the runs to compare: /compare?runs=1,2."));
  return page_answer(200, compare_page(views));
}

// GET /cpus: the processors with the most runs first; with sort=KEY (and threads=, where=,
// order=worst), by their median of that headline figure, the best first.
http_answer processors_page_of(run_store &runs, const http_request &req)
{
  std::size_t page = 1;
  run_filter filter;
  try {
    filter = filter_of(req);
    page = page_of(req);
  } catch (const query_error &e) {
    return page_answer(400, message_page("Bad request", e.message));
  }
  if (!filter.sort.empty()) {
    const processor_sort sort{filter.sort, filter.threads, filter.where, filter.worst_first};
    std::vector<processor_figure> rows =
        runs.processors_by(sort.key, sort.threads, sort.where, higher_is_better(sort.key) == sort.worst_first,
                           (page - 1) * runs_per_page, runs_per_page + 1);
    const bool more = rows.size() > runs_per_page;
    if (more)
      rows.pop_back();
    return page_answer(200, processors_by_figure_page(sort, rows, page, more));
  }
  std::vector<processor_summary> models = runs.processors((page - 1) * runs_per_page, runs_per_page + 1);
  const bool more = models.size() > runs_per_page;
  if (more)
    models.pop_back();
  return page_answer(200, processors_page(models, page, more));
}

// GET /cpus/{model}: one processor's spread of figures and its latest runs.
http_answer processor_page_of(run_store &runs, const http_request &req)
{
  const std::optional<processor_summary> model = runs.processor(req.params[0]);
  if (!model)
    return page_answer(404, message_page("No such processor", "No run names the processor " + req.params[0] + "."));
  run_filter of_model;
  of_model.processor = model->processor;
  return page_answer(200,
                     processor_page(*model, runs.spreads(model->processor), runs.search(of_model, 0, runs_per_page)));
}

// GET /runs: the search's page.
http_answer search_page_of(run_store &runs, const http_request &req)
{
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
}

} // namespace

void add_run_routes(router &routes, database &db, run_store &runs)
{
  routes.add(
      "POST", "/api/runs", [&db, &runs](const http_request &req) { return take_run(db, runs, req); },
      max_run_bytes + 1);
  add_cached(routes, "/api/runs/{}", [&runs](const http_request &req) { return run_as_json(runs, req); });
  add_cached(routes, "/api/runs", [&runs](const http_request &req) { return search_runs(runs, req); });
  add_cached(routes, "/runs/{}", [&runs](const http_request &req) { return run_page_of(runs, req); });
  add_cached(routes, "/compare", [&runs](const http_request &req) { return compare_runs(runs, req); });
  add_cached(routes, "/cpus", [&runs](const http_request &req) { return processors_page_of(runs, req); });
  add_cached(routes, "/cpus/{}", [&runs](const http_request &req) { return processor_page_of(runs, req); });
  add_cached(routes, "/runs", [&runs](const http_request &req) { return search_page_of(runs, req); });
}

} // namespace collector::routes_detail
