/*
 * Builds the pages about korvanis runs: one run, several side by side, the processors and the
 * search, and the sections other pages insert. Small helpers turn tests, headlines and filters
 * into plain text, table cells or chart series, and the page functions join these and pass the
 * body to html_page. Texts from a run are kept plain until they go into HTML, where e() escapes
 * them; links are percent-encoded first and escaped after. What a test shows depends on its kind:
 * a map of pairs, a curve or bars. Nothing is stored between calls, and all data comes in as
 * arguments.
 */
#include "run_pages.h"

#include "html.h"
#include "pages.h"
#include "svg_charts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace collector {
namespace {

using json = nlohmann::json;

// An em dash in UTF-8 bytes; it contains no markup, so it can go into HTML and into plain titles
// alike.
const char *const dash = "\xE2\x80\x94";
// A middle dot with a blank on each side, to part figures on one line.
const char *const dot = " \xC2\xB7 ";

// Short because nearly each piece of HTML below needs it. Apply it once to a text: a second pass
// would turn "&amp;" into "&amp;amp;".
std::string e(std::string_view text) { return html_escape(text); }

// The id is a number, so its digits need no escaping in the link.
std::string run_link(std::int64_t id)
{
  const std::string n = std::to_string(id);
  return "<a href=\"/runs/" + n + "\">Run " + n + "</a>";
}

// Percent-encoding keeps a model with a slash in one path segment: "A/B" links to "/cpus/A%2FB"
// and is still shown as "A/B". An empty model has no name to build a path from, so it gets a text
// without a link.
std::string processor_link(const std::string &model)
{
  if (model.empty())
    return "<i>unknown processor</i>";
  return "<a href=\"/cpus/" + e(percent_encode(model)) + "\">" + e(model) + "</a>";
}

std::string unit_of(const run_test &t) { return t.unit; }

// The table's entry is dereferenced unchecked, so the test number must be one that run_test_of
// knows. The result is plain text, used both in headings, where callers escape it, and in chart
// titles.
std::string test_heading(const run_test &t)
{
  const run_test_entry &entry = *run_test_of(t.test);
  return std::to_string(t.test) + " " + dash + " " + std::string(entry.name);
}

// One is singular and other counts are plural, zero among them: "1 thread", "8 threads".
std::string threads_text(std::int64_t threads)
{
  return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// Joins the numbers in the order given: 1, 3 and 10 become "1, 3, 10", and an empty list becomes
// "".
std::string tests_text(const std::vector<int> &tests)
{
  std::string text;
  for (int t : tests)
    text += (text.empty() ? "" : ", ") + std::to_string(t);
  return text;
}

// Picks the cache sizes to be marked on a curve's axis.
std::vector<cache_mark> cache_marks(const run_document &run)
{
  std::vector<cache_mark> marks;
  for (const run_cache &c : run.caches)
    if (c.type != "Instruction" && c.level >= 1 && c.level <= 3)
      marks.push_back({"L" + std::to_string(c.level), c.bytes});
  return marks;
}

// The test's entry in the table decides, not the figures the run holds. As with test_heading, the
// number must be a known one.
bool is_curve(const run_test &t) { return run_test_of(t.test)->is_curve(); }
// The page functions ask this before is_curve, so a core-to-core test goes to the map of pairs
// whatever is_curve says of it.
bool has_pairs(const run_test &t) { return run_test_of(t.test)->kind == run_test_kind::core_to_core; }

// Test 10: the matrix of pairs and the median, lowest and highest pair.
std::string pairs_figures(const run_test &t, std::string_view title)
{
  // minmax_element gives the end of an empty range, which must not be dereferenced below, so a
  // test without pairs shows nothing.
  if (t.pairs.empty())
    return "";
  // Among equal times the first lowest and the last highest pair are named: for 40, 40, 90 and 90
  // ns that is the first pair and the fourth.
  const auto [lowest, highest] = std::minmax_element(t.pairs.begin(), t.pairs.end(),
                                                     [](const run_pair &x, const run_pair &y) { return x.ns < y.ns; });
  // Names the two CPUs of a pair, so that a reader can find its cell in the map.
  const auto between = [](const run_pair &p) {
    return " (CPU " + std::to_string(p.from) + " and " + std::to_string(p.to) + ")";
  };
  return heat_map_svg(t.pairs, title) + "<p class=\"figures\">median " + measured_text(t.pairs_median, "ns") + dot +
         "lowest " + measured_text(lowest->ns, "ns") + between(*lowest) + dot + "highest " +
         measured_text(highest->ns, "ns") + between(*highest) + "</p>";
}

// One point for each line of the test, its size against its best figure, in the run's own order.
// The colour is a series number; compare_page passes the run's index, which also picks the swatch
// in its legend.
curve_series curve_of(const run_test &t, std::string legend, std::size_t colour)
{
  curve_series s{std::move(legend), {}, colour};
  for (const run_line &l : t.lines)
    s.points.emplace_back(l.bytes, l.best);
  return s;
}

// The bars' labels: the test's lines, and the mem tests' average.
std::vector<std::string> bar_labels(const run_test &t)
{
  std::vector<std::string> labels;
  for (const run_line &l : t.lines)
    labels.push_back(l.label);
  // The average comes last, and under the same condition as in bars_of, since labels and values
  // are matched by position.
  if (t.average)
    labels.push_back("Average");
  return labels;
}

// Values in the order of bar_labels, one for each line and then the average if the test has one. A
// change to the order here must be made there too, or bars would stand under the wrong names.
bar_series bars_of(const run_test &t, std::string legend, std::size_t colour)
{
  bar_series s{std::move(legend), {}, colour};
  for (const run_line &l : t.lines)
    s.values.push_back(l.best);
  if (t.average)
    s.values.push_back(*t.average);
  return s;
}

std::string lines_table(const run_test &t)
{
  const std::string unit = unit_of(t);
  // Folded inside a details element, so the figures stay out of the way until they are opened.
  std::string html = "<details><summary>Figures</summary><table class=\"lines\"><thead><tr><th>Line</th><th>Size</th>"
                     "<th>Data</th><th>Best</th><th>Median</th><th>Worst</th><th>Repeats</th></tr></thead><tbody>";
  for (const run_line &l : t.lines)
    html += "<tr><td>" + e(l.label) + "</td><td>" + size_text(l.bytes) + "</td><td>" + e(place_text(l.where)) +
            "</td><td class=\"num\">" + measured_text(l.best, unit) + "</td><td class=\"num\">" +
            measured_text(l.median, unit) + "</td><td class=\"num\">" + measured_text(l.worst, unit) +
            "</td><td class=\"num\">" + std::to_string(l.repeats) + "</td></tr>";
  // Seven cells, as many as the header has, with the average under Best; the empty ones keep the
  // columns in line.
  if (t.average)
    html += "<tr><td>AVERAGE</td><td></td><td></td><td class=\"num\">" + measured_text(*t.average, unit) +
            "</td><td></td><td></td><td></td></tr>";
  return html + "</tbody></table></details>";
}

// A member of the system description as text; null (the system did not say) as "unknown".
std::string value_text(const json &object, const char *name)
{
  // A missing member and a null one are treated alike, since neither says anything about the
  // system.
  const auto found = object.find(name);
  if (found == object.end() || found->is_null())
    return "unknown";
  // Taken out as a plain string, because dump would put JSON quotes around it.
  if (found->is_string())
    return found->get<std::string>();
  if (found->is_boolean())
    return found->get<bool>() ? "yes" : "no";
  // Numbers come out as their digits; an array or object would come out as JSON text.
  return found->dump();
}

// Collects the rows as plain name and value pairs and escapes them in one place, in the loop at
// the end. Code that adds a row must therefore not escape its value.
std::string machine_table(const parsed_run &r)
{
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("Processor", r.run->processor.empty() ? "unknown" : r.run->processor);
  json system;
  // The last argument makes a text that does not parse give a discarded value instead of an
  // exception. That value is not an object, so the page leaves out the system's rows and still
  // shows the rest.
  if (!r.run->system.empty())
    system = json::parse(r.run->system, nullptr, false);
  // value() throws on anything but an object, so this check must come before the calls below.
  if (system.is_object()) {
    // The default stands in for a missing member only; one that is present but null or of another
    // type comes back as it is, which is why the result is checked again before use.
    const json processor = system.value("processor", json::object());
    if (processor.is_object()) {
      rows.emplace_back("Vendor, family, model, stepping",
                        value_text(processor, "vendor") + ", family " + value_text(processor, "family") + ", model " +
                            value_text(processor, "model") + ", stepping " + value_text(processor, "stepping"));
      rows.emplace_back("CPUs", value_text(processor, "cpus") + " usable (" + value_text(processor, "online_cpus") +
                                    " online), " + value_text(processor, "cores") + " cores, " +
                                    value_text(processor, "threads_per_core") + " per core, " +
                                    value_text(processor, "sockets") + " socket(s), " +
                                    value_text(processor, "numa_nodes") + " NUMA node(s)");
    }
    std::string caches;
    // Every cache is listed here, instruction caches too, unlike in cache_marks.
    for (const run_cache &c : r.run->caches)
      caches +=
          (caches.empty() ? "" : ", ") + ("L" + std::to_string(c.level) + " " + c.type + " " + size_text(c.bytes));
    rows.emplace_back("Caches", caches.empty() ? "unknown" : caches);
    const json memory = system.value("memory", json::object());
    if (memory.is_object()) {
      const auto bytes = memory.find("bytes");
      // Only a whole number that is not negative is taken as a size; a fraction, a negative number
      // or a string shows as unknown.
      const std::string total = bytes != memory.end() && bytes->is_number_unsigned()
                                    ? size_text(bytes->get<std::uint64_t>())
                                    : std::string("unknown");
      rows.emplace_back("Memory", total + ", transparent huge pages " + value_text(memory, "transparent_huge_pages"));
    }
    rows.emplace_back("Memory described", r.run->memory.empty() ? "unknown" : r.run->memory);
    rows.emplace_back("Kernel", value_text(system, "kernel"));
    rows.emplace_back("Distribution", value_text(system, "distribution"));
    rows.emplace_back("Under a hypervisor", value_text(system, "hypervisor"));
    const json korvanis = system.value("korvanis", json::object());
    if (korvanis.is_object())
      rows.emplace_back("korvanis",
                        value_text(korvanis, "version") + ", " + value_text(korvanis, "kernels") + " kernels");
  }
  // Outside the check on the system description, so these two rows appear even when there is none.
  rows.emplace_back("Run", r.run->date.empty() ? "unknown" : r.run->date);
  rows.emplace_back("Received", r.received_at);
  std::string html = "<table class=\"machine\"><tbody>";
  for (const auto &[name, value] : rows)
    html += "<tr><th>" + e(name) + "</th><td>" + e(value) + "</td></tr>";
  return html + "</tbody></table>";
}

// Rounds to whole percents: 66.67 gives "67 %". The doubled sign in the format prints one.
std::string percent_text(double value)
{
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", value);
  return text;
}

// What a figure is compared with, in words: "on 8 threads with arrays in memory".
std::string alike_text(const headline &h)
{
  // Dereferenced unchecked, so a headline must carry the number of a known test.
  const run_test_kind kind = run_test_of(h.test)->kind;
  // These three kinds are worded as working on arrays, the remaining ones as working on blocks. A
  // new kind falls under blocks unless it is added here.
  const bool arrays = kind == run_test_kind::mem || kind == run_test_kind::mix || kind == run_test_kind::loaded_latency;
  const std::string threads = "on " + threads_text(static_cast<std::int64_t>(h.threads));
  // A figure whose data lived in no one place is compared by threads alone, so the place is left
  // out of the words as well.
  if (!has_place(h.key))
    return threads;
  return threads + (arrays ? " with arrays " : " with blocks ") + place_text(h.where);
}

// Puts a run's rank into words. With 6 beaten, 1 tied and 8 others on 8 threads it gives "faster
// than 6 of the 8 other runs on 8 threads, as fast as 1 (75 %)". Ties are named apart and do not
// count towards the percentage.
std::string standing_text(const standing &s, const std::string &alike)
{
  // With no other run there is nothing to be faster than, and the division below would be by zero.
  if (s.others == 0)
    return "the only run " + alike;
  // An estimated count is marked in both places that show it, the number and the percentage.
  const std::string about = s.about ? "about " : "";
  std::string text = "faster than " + about + std::to_string(s.beaten) + " of the " + std::to_string(s.others) +
                     (s.others == 1 ? " other run " : " other runs ") + alike;
  if (s.tied > 0)
    text += ", as fast as " + std::to_string(s.tied);
  return text + " (" + about + percent_text(100.0 * static_cast<double>(s.beaten) / static_cast<double>(s.others)) +
         ")";
}

// Where a headline's data lived, "in L3"; "" for one that lived in no one place.
std::string figure_place(const std::string &key, const std::string &where)
{
  return has_place(key) ? place_text(where) : "";
}

// A headline's name and where its data lived: "Copy (floating point), in L3".
std::string figure_label(const std::string &key, const std::string &where)
{
  const std::string place = figure_place(key, where);
  // The comma goes in only with a place, so a figure without one ends at its name.
  return headline_name(key) + (place.empty() ? "" : ", " + place);
}

// Two decimals and a multiplication sign in UTF-8: 1.5 gives "1.50×".
std::string ratio_text(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.2f\xC3\x97", value);
  return text;
}

// The unit follows from the direction: a figure where higher is better is a rate in Mb/s, the
// others are times in ns. A headline in some third unit would need a change here.
std::string unit_of_key(const std::string &key) { return higher_is_better(key) ? "Mb/s" : "ns"; }

// Listed newest first, so the date shown is the one they are ordered by: when each was received.
// With `figure` (a headline's key), the runs' figure and where its data lived.
std::string runs_table(const std::vector<run_summary> &runs, const std::string &figure = "")
{
  if (runs.empty())
    return "<p>No runs.</p>";
  std::string html = "<table class=\"runs\"><thead><tr><th>Run</th><th>Received</th><th>Processor</th>"
                     "<th>Threads</th><th>Tests</th><th>Ran with</th><th>Memory</th>";
  // The extra column hangs on the same condition as its cell in each row below, so header and rows
  // keep the same number of cells.
  if (!figure.empty())
    html += "<th>" + e(headline_name(figure)) + "</th>";
  html += "</tr></thead><tbody>";
  for (const run_summary &r : runs) {
    html += "<tr><td>" + run_link(r.id) + "</td><td>" + e(r.received_at) + "</td><td>" + processor_link(r.processor) +
            "</td><td class=\"num\">" + std::to_string(r.threads) + "</td><td>" + tests_text(r.tests) +
            "</td><td class=\"ran-with\">" + e(r.ran_with) + "</td><td>" + e(r.memory.empty() ? "unknown" : r.memory) +
            "</td>";
    // A run without this figure still gets its row, with a dash in place of the value.
    if (!figure.empty())
      html += "<td class=\"num\">" +
              (r.figure ? measured_text(*r.figure, unit_of_key(figure)) + " " + e(figure_place(figure, r.figure_where))
                        : std::string(dash)) +
              "</td>";
    html += "</tr>";
  }
  return html + "</tbody></table>";
}

// The query that selects like `filter`, its values encoded, for links and downloads.
std::string filter_query(const run_filter &filter)
{
  std::string query;
  // Puts a plain ampersand before each part but the first and encodes the value, so one with "&"
  // or "=" in it cannot split the query. Callers escape the whole for HTML.
  const auto add = [&](const char *name, const std::string &value) {
    query += std::string(query.empty() ? "" : "&") + name + "=" + percent_encode(value);
  };
  // Parts at their defaults are left out, so an empty filter gives "". Processor "A B", worst
  // first and 8 threads give "cpu=A%20B&order=worst&threads=8". The page number is not included;
  // links that need it add it themselves.
  if (!filter.cpu.empty())
    add("cpu", filter.cpu);
  if (!filter.memory.empty())
    add("memory", filter.memory);
  if (!filter.sort.empty())
    add("sort", filter.sort);
  if (filter.worst_first)
    add("order", "worst");
  if (!filter.where.empty())
    add("where", filter.where);
  if (filter.test > 0)
    add("test", std::to_string(filter.test));
  if (filter.threads > 0)
    add("threads", std::to_string(filter.threads));
  return query;
}

} // namespace

// Goes from the machine to where its headline figures stand among other runs and then to each test
// in the order the run holds them. The run behind the pointer is dereferenced throughout, so it
// must be set.
std::string run_page(const parsed_run &r, const std::vector<headline_standing> &headlines)
{
  const std::string id = std::to_string(r.id);
  std::string body = "<h1>Run " + id + "</h1><p class=\"arrived\">" + processor_link(r.run->processor) + dot +
                     threads_text(static_cast<std::int64_t>(r.run->threads())) + dot + e(r.run->date) + "</p>";
  body += "<p class=\"actions\"><a href=\"/compare?runs=" + id + "\">Compare</a> <a href=\"/api/runs/" + id +
          "\" download=\"run-" + id + ".json\">Download JSON</a>";
  // Without a processor the link would search for an empty text, which lists all reports, so it is
  // left out.
  if (!r.run->processor.empty())
    body += " <a href=\"/reports?cpu=" + e(percent_encode(r.run->processor)) + "\">Reports of this processor</a>";
  body += "</p>";
  // The box starts with this run and a comma, so the reader has only to type the others, and this
  // run stays first, the one the rest are measured against.
  body += "<form class=\"compare\" method=\"get\" action=\"/compare\"><label>Compare with runs "
          "<input name=\"runs\" value=\"" +
          id + ",\" size=\"24\"></label> <button type=\"submit\">Compare</button></form>";
  body += "<section><h2>The machine</h2>" + machine_table(r) + "</section>";
  if (!headlines.empty()) {
    body += "<section><h2>Where it stands</h2><p class=\"hint\">Each figure beside the other runs with the same"
            " figure on as many threads, its data in the same place.</p><table class=\"headlines\"><thead><tr>"
            "<th>Figure</th><th>This run</th><th>Among the other runs</th><th>Median of this processor</th></tr>"
            "</thead><tbody>";
    for (const headline_standing &h : headlines) {
      const std::string unit = unit_of_key(h.figure.key);
      // The same words serve the standing and the median beside it, since both are taken over runs
      // that are alike in threads and place.
      const std::string alike = alike_text(h.figure);
      body += "<tr><td>" + e(figure_label(h.figure.key, h.figure.where)) + "</td><td class=\"num\">" +
              measured_text(h.figure.value, unit) + "</td><td class=\"standing\">" + e(standing_text(h.where, alike)) +
              "</td><td class=\"num\">";
      // Without runs of this processor to take a median from, the cell stays empty instead of
      // showing a zero that looks measured.
      if (h.where.model_runs > 0)
        body += std::string(h.where.model_median_about ? "about " : "") + measured_text(h.where.model_median, unit) +
                " <span class=\"hint\">(" + std::to_string(h.where.model_runs) +
                (h.where.model_runs == 1 ? " run " : " runs ") + e(alike) + ")</span>";
      body += "</td></tr>";
    }
    body += "</tbody></table></section>";
  }
  // Worked out once, because the caches belong to the run and are the same for each of its curves.
  const std::vector<cache_mark> marks = cache_marks(*r.run);
  for (const run_test &t : r.run->tests) {
    const std::string places = places_text(t);
    body += "<section class=\"test\"><h2>" + e(test_heading(t)) + "</h2><p class=\"arrived\">" + e(settings_text(t)) +
            (places.empty() ? "" : dot + e(places)) + "</p>";
    const std::string title = test_heading(t) + " of run " + id;
    // Pairs are asked for first, then curves, and what is left is drawn as bars. A map of pairs
    // gets no table of lines, the other two do. The single series takes colour 0.
    if (has_pairs(t))
      body += pairs_figures(t, title) + "</section>";
    else if (is_curve(t))
      body += curve_svg({curve_of(t, "Run " + id, 0)}, marks, unit_of(t), title) + lines_table(t) + "</section>";
    else
      body += kernel_bars_svg(bar_labels(t), {bars_of(t, "Run " + id, 0)}, unit_of(t), title) + lines_table(t) +
              "</section>";
  }
  return html_page("Run " + id + " " + dash + " KorVanis results", body);
}

// Needs at least one run, as the first supplies both the reference for the ratios and the cache
// marks. Runs keep the order given, and a run's index is its colour in the legend and in the
// charts.
std::string compare_page(const std::vector<parsed_run> &runs)
{
  // The ids joined by commas, such as "3,7,9", fill the form again and name the runs in the
  // titles.
  std::string ids;
  for (const parsed_run &r : runs)
    ids += (ids.empty() ? "" : ",") + std::to_string(r.id);
  std::string body = "<h1>" + std::to_string(runs.size()) + " runs side by side</h1>";
  body += "<form class=\"compare\" method=\"get\" action=\"/compare\"><label>Runs <input name=\"runs\" value=\"" + ids +
          "\" size=\"32\"></label> <button type=\"submit\">Compare</button> <span class=\"hint\">up to " +
          std::to_string(most_compared) +
          ", separated by commas; the first is the one the others are measured "
          "against</span></form>";
  // Plain text for charts and captions, to be escaped where it goes into HTML. The list below
  // builds its own entries because there the run and its processor are links.
  const auto legend = [&](std::size_t i) {
    const parsed_run &r = runs[i];
    return "Run " + std::to_string(r.id) + ": " + (r.run->processor.empty() ? "unknown" : r.run->processor) + ", " +
           threads_text(static_cast<std::int64_t>(r.run->threads()));
  };
  body += "<ul class=\"legend\">";
  // The swatch's class has the same index that curve_of and bars_of get further down, so legend
  // and chart agree. The stylesheet defines colours for indexes 0 to 7.
  for (std::size_t i = 0; i < runs.size(); ++i)
    body += "<li><span class=\"swatch series-" + std::to_string(i) + "\"></span>" + run_link(runs[i].id) + ": " +
            processor_link(runs[i].run->processor) + ", " +
            threads_text(static_cast<std::int64_t>(runs[i].run->threads())) + "<br><span class=\"ran-with\">" +
            e(ran_with_text(*runs[i].run)) + "</span></li>";
  body += "</ul>";

  // Headline figures: the first run's order, then any the others add.
  std::vector<std::string> keys;
  // One map for each run, by headline key, while keys holds the order of the rows. If the first
  // run has A and B and the second B and C, the rows are A, B, C.
  std::vector<std::map<std::string, headline>> values(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i)
    for (const headline &h : headlines_of(*runs[i].run)) {
      values[i][h.key] = h;
      // The maps would sort the keys by name, so the order is kept apart, with each key entered
      // once.
      if (std::find(keys.begin(), keys.end(), h.key) == keys.end())
        keys.push_back(h.key);
    }
  if (!keys.empty()) {
    body += "<section><h2>Headline figures</h2><table class=\"headlines\"><thead><tr><th>Figure</th>";
    for (const parsed_run &r : runs)
      body += "<th>" + run_link(r.id) + "</th>";
    body += "</tr></thead><tbody>";
    for (const std::string &key : keys) {
      const std::string unit = unit_of_key(key);
      body += "<tr><td>" + e(headline_name(key)) + "</td>";
      // May be the end of the map when the first run lacks this figure; it is compared with the
      // end before it is used.
      const auto first = values[0].find(key);
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto found = values[i].find(key);
        body += "<td class=\"num\">";
        if (found != values[i].end()) {
          body += measured_text(found->second.value, unit) + " <span class=\"hint\">" +
                  e(figure_place(key, found->second.where)) + "</span>";
          // The first run gets no ratio to itself, and a figure it lacks gives no ratio for the
          // others. 12000 against 8000 Mb/s shows 1.50×; for times the better one is below 1, so
          // 80 against 100 ns shows 0.80×.
          if (i > 0 && first != values[0].end())
            body += " <span class=\"ratio\">" + ratio_text(found->second.value / first->second.value) + "</span>";
        } else {
          // A dash tells a figure the run does not have from one that is small.
          body += dash;
        }
        body += "</td>";
      }
      body += "</tr>";
    }
    body += "</tbody></table><p class=\"hint\">Each run's figure, where its data lived, and its ratio to the first"
            " run's.</p></section>";
  }

  // The marks are the first run's alone, so on shared curves the lines show its caches and not
  // those of the others.
  const std::vector<cache_mark> marks = cache_marks(*runs[0].run);
  // Going by test number and not by run puts the same test of all runs into one section, in number
  // order whatever order the runs hold.
  for (int test = first_run_test; test <= last_run_test; ++test) {
    std::vector<curve_series> curves;
    std::vector<bar_series> bars;
    std::string pair_maps;
    // Ends at the last run that has this test. The heading, the unit and the bars' labels are read
    // from it, and null means no run has it, so the section is skipped.
    const run_test *any = nullptr;
    for (std::size_t i = 0; i < runs.size(); ++i)
      for (const run_test &t : runs[i].run->tests)
        if (t.test == test) {
          any = &t;
          // The kind belongs to the test number, so within one section just one of the three
          // collections is filled. Maps of pairs are kept apart, one figure for each run, while
          // curves and bars share a chart.
          if (has_pairs(t))
            pair_maps += "<figure><figcaption>" + e(legend(i)) + "</figcaption>" +
                         pairs_figures(t, test_heading(t) + " of run " + std::to_string(runs[i].id)) + "</figure>";
          else if (is_curve(t))
            curves.push_back(curve_of(t, legend(i), i));
          else
            bars.push_back(bars_of(t, legend(i), i));
        }
    if (any == nullptr)
      continue;
    const std::string title = test_heading(*any) + " of runs " + ids;
    body += "<section class=\"test\"><h2>" + e(test_heading(*any)) + "</h2>" +
            (has_pairs(*any)  ? pair_maps
             : is_curve(*any) ? curve_svg(curves, marks, any->unit, title)
                              : kernel_bars_svg(bar_labels(*any), bars, any->unit, title)) +
            "</section>";
  }
  return html_page("Runs " + ids + " " + dash + " KorVanis results", body);
}

namespace {

// The processors' list sorted by a figure: which figure, on how many threads, with data where.
std::string processors_sort_form(const processor_sort &sort)
{
  // The empty value stands for the default list, ordered by the number of runs.
  std::string html = "<form class=\"search\" method=\"get\" action=\"/cpus\"><label>Sort by <select name=\"sort\">"
                     "<option value=\"\">most runs</option>";
  // The keys go into the attribute as they are, so a headline key must not contain a quote or
  // other markup. The one in use is preselected, so the form shows what the list is sorted by.
  for (const std::string &key : headline_keys())
    html += "<option value=\"" + key + "\"" + (sort.key == key ? " selected" : "") + ">" + e(headline_name(key)) +
            " median</option>";
  // Zero threads means any, shown as an empty box so that the placeholder appears.
  html += "</select></label> <label>Threads <input name=\"threads\" type=\"number\" min=\"1\" value=\"" +
          (sort.threads > 0 ? std::to_string(sort.threads) : std::string()) +
          "\" placeholder=\"any\"></label> <label>Data in <select name=\"where\"><option value=\"\">any place"
          "</option>";
  // search_page offers the same five places, so a place added or renamed must be changed in both
  // lists.
  for (const char *place : {"L1", "L2", "L3", "memory", "unknown"})
    html += "<option value=\"" + std::string(place) + "\"" + (sort.where == place ? " selected" : "") + ">" + place +
            "</option>";
  return html + "</select></label> <label>Order <select name=\"order\"><option value=\"\">best first</option>" +
         "<option value=\"worst\"" + (sort.worst_first ? " selected" : "") +
         ">worst first</option></select></label> <button type=\"submit\">Sort</button></form>";
}

} // namespace

// Expects a sort key, since the heading, the unit and the column all come from it; processors_page
// is the list without one.
std::string processors_by_figure_page(const processor_sort &sort, const std::vector<processor_figure> &rows,
                                      std::size_t page, bool more)
{
  std::string body = "<h1>Processors by " + e(headline_name(sort.key)) + "</h1>" + processors_sort_form(sort) +
                     "<p class=\"hint\">Each processor's median over its runs on as many threads with the data in"
                     " the same place; about: the middle of the 1.16 % wide bin the median falls in.</p>";
  if (rows.empty()) {
    body += "<p>No runs with this figure.</p>";
  } else {
    const std::string unit = unit_of_key(sort.key);
    body += "<table class=\"processors\"><thead><tr><th>Processor</th><th>Threads</th><th>Data</th><th>Runs</th>"
            "<th>Median</th></tr></thead><tbody>";
    // The median is marked "about" in every row because it is read from a bin. A figure without a
    // place shows a dash in the Data column.
    for (const processor_figure &p : rows)
      body += "<tr><td>" + processor_link(p.processor) + "</td><td class=\"num\">" + std::to_string(p.threads) +
              "</td><td>" + e(has_place(sort.key) ? place_text(p.where) : std::string(dash)) +
              "</td><td class=\"num\">" + std::to_string(p.runs) + "</td><td class=\"num\">about " +
              measured_text(p.about_median, unit) + "</td></tr>";
    body += "</tbody></table>";
  }
  // Carries the sort over to the next page, leaving out what is at its default. It is joined with
  // plain ampersands and escaped as a whole when it goes to pager, which expects an escaped base.
  std::string query = "sort=" + percent_encode(sort.key);
  if (sort.threads > 0)
    query += "&threads=" + std::to_string(sort.threads);
  if (!sort.where.empty())
    query += "&where=" + percent_encode(sort.where);
  if (sort.worst_first)
    query += "&order=worst";
  // The list is ranked, so the links read Previous and Next instead of Newer and Older.
  body += pager("/cpus?" + e(query), page, more, true);
  return html_page("Processors " + std::string(dash) + " KorVanis results", body);
}

std::string processors_page(const std::vector<processor_summary> &models, std::size_t page, bool more)
{
  // An empty sort leaves the form at its defaults, from which a reader can go on to the list by
  // figure.
  std::string body = "<h1>Processors</h1>" + processors_sort_form({});
  if (models.empty()) {
    body += "<p>No runs yet.</p>";
  } else {
    body += "<table class=\"processors\"><thead><tr><th>Processor</th><th>Runs</th><th>Latest</th></tr></thead><tbody>";
    for (const processor_summary &m : models)
      body += "<tr><td>" + processor_link(m.processor) + "</td><td class=\"num\">" + std::to_string(m.runs) +
              "</td><td>" + run_link(m.latest_id) + "</td></tr>";
    body += "</tbody></table>";
  }
  body += pager("/cpus", page, more);
  return html_page("Processors " + std::string(dash) + " KorVanis results", body);
}

// Shows one processor's spread for each figure, then its latest runs. An empty model is the group
// of runs that did not name their processor, and gets a heading of its own.
std::string processor_page(const processor_summary &model, const std::vector<figure_spread> &figures,
                           const std::vector<run_summary> &latest)
{
  std::string body = "<h1>" + e(model.processor.empty() ? "Unknown processor" : model.processor) + "</h1><p>" +
                     std::to_string(model.runs) + (model.runs == 1 ? " run" : " runs") + dot +
                     "<a href=\"/runs?cpu=" + e(percent_encode(model.processor)) + "\">search its runs</a></p>";
  if (!figures.empty()) {
    body += "<section><h2>Headline figures</h2><p class=\"hint\">Each figure over this processor's runs on as many"
            " threads, its data in the same place.</p><table class=\"headlines\"><thead><tr><th>Figure</th>"
            "<th>Threads</th><th>Runs</th>"
            "<th>Median</th><th>Middle half</th><th>Lowest to highest</th></tr></thead><tbody>";
    // Pointers are sorted instead of copies, since the vector passed in is const; they hold
    // because it does not change during the call.
    std::vector<const figure_spread *> ordered;
    for (const figure_spread &f : figures)
      ordered.push_back(&f);
    // Orders by the headline's place in the list, then threads, then where the data lived, so one
    // figure on 8 threads stands above the same one on 16. Tuples compare from the left, and a
    // later member counts only when the earlier ones are equal.
    std::stable_sort(ordered.begin(), ordered.end(), [](const figure_spread *a, const figure_spread *b) {
      return std::tuple(headline_order(a->key), a->threads, a->where) <
             std::tuple(headline_order(b->key), b->threads, b->where);
    });
    for (const figure_spread *spread : ordered) {
      const figure_spread &f = *spread;
      const std::string unit = unit_of_key(f.key);
      // The median and the middle half are marked "about" when they are estimates; the lowest and
      // highest are printed without that mark.
      body += "<tr><td>" + e(figure_label(f.key, f.where)) + "</td><td class=\"num\">" + std::to_string(f.threads) +
              "</td><td class=\"num\">" + std::to_string(f.runs) + "</td><td class=\"num\"><b>" +
              (f.about ? "about " : "") + measured_text(f.median, unit) + "</b></td><td class=\"num\">" +
              (f.about ? "about " : "") + measured_text(f.p25, unit) + " " + dash + " " + measured_text(f.p75, unit) +
              "</td><td class=\"num\">" + measured_text(f.min, unit) + " " + dash + " " + measured_text(f.max, unit) +
              "</td></tr>";
    }
    body += "</tbody></table></section>";
  }
  body += "<section><h2>Latest runs</h2>" + runs_table(latest) + "</section>";
  // The name goes in unescaped here because html_page escapes its title.
  return html_page((model.processor.empty() ? std::string("Unknown processor") : model.processor) + " " + dash +
                       " KorVanis results",
                   body);
}

// The form is filled from the filter, so that a reader can narrow a search without typing it
// again. The links for JSON, CSV and paging are built from the same filter and select the same
// runs.
std::string search_page(const run_filter &filter, const std::vector<run_summary> &found, std::size_t page, bool more)
{
  std::string body = "<h1>Runs</h1><form class=\"search\" method=\"get\" action=\"/runs\">"
                     "<label>Processor <input name=\"cpu\" value=\"" +
                     e(filter.cpu) +
                     "\" placeholder=\"any\"></label> <label>Test <select name=\"test\">"
                     "<option value=\"\">any</option>";
  for (int test = first_run_test; test <= last_run_test; ++test)
    body += "<option value=\"" + std::to_string(test) + "\"" + (filter.test == test ? " selected" : "") + ">" +
            std::to_string(test) + " " + dash + " " + e(run_test_of(test)->name) + "</option>";
  body +=
      "</select></label> <label>Threads <input name=\"threads\" type=\"number\" min=\"1\" value=\"" +
      (filter.threads > 0 ? std::to_string(filter.threads) : std::string()) +
      "\" placeholder=\"any\"></label> <label>Memory <input name=\"memory\" value=\"" + e(filter.memory) +
      "\" placeholder=\"any\"></label> <label>Sort by <select name=\"sort\"><option value=\"\">newest first</option>";
  // The key chosen here is also handed to runs_table, which adds a column with that figure.
  for (const std::string &key : headline_keys())
    body += "<option value=\"" + key + "\"" + (filter.sort == key ? " selected" : "") + ">" + e(headline_name(key)) +
            "</option>";
  body += "</select></label> <label>Order <select name=\"order\"><option value=\"\">best first</option>"
          "<option value=\"worst\"" +
          std::string(filter.worst_first ? " selected" : "") +
          ">worst first</option></select></label> <label>Data in <select name=\"where\"><option value=\"\">any place"
          "</option>";
  for (const char *place : {"L1", "L2", "L3", "memory", "unknown"})
    body += "<option value=\"" + std::string(place) + "\"" + (filter.where == place ? " selected" : "") + ">" + place +
            "</option>";
  body += "</select></label> <button type=\"submit\">Search</button></form>";
  const std::string query = filter_query(filter);
  // The ampersand is added only after a query that has something in it: with no filter this is
  // "page=2", with one it is "cpu=A&page=2".
  const std::string page_query = query + (query.empty() ? "" : "&") + "page=" + std::to_string(page);
  // The JSON of this page; the CSV of every run found.
  body += "<p class=\"actions\"><a href=\"/api/runs?" + e(page_query) + "\">JSON</a> <a href=\"/api/runs?" +
          e(query + (query.empty() ? "" : "&") + "format=csv") + "\">CSV of all</a>";
  // A comparison needs two runs, so with fewer no link is offered.
  if (found.size() > 1) {
    std::string ids;
    // Stops at the number of runs compare_page takes, in the order shown; the link's text below
    // uses the same limit, so its count matches the ids.
    for (std::size_t i = 0; i < found.size() && i < most_compared; ++i)
      ids += (ids.empty() ? "" : ",") + std::to_string(found[i].id);
    body += " <a href=\"/compare?runs=" + ids + "\">Compare the first " +
            std::to_string(std::min(found.size(), most_compared)) + "</a>";
  }
  // Escaped as a whole, so the base holds "&amp;" between its parts as pager expects. With a sort
  // the pages run from best to worst or back, and the links are worded for a ranking instead of
  // for dates.
  body += "</p>" + runs_table(found, filter.sort) +
          pager("/runs" + std::string(query.empty() ? "" : "?") + e(query), page, more, !filter.sort.empty());
  return html_page("Runs " + std::string(dash) + " KorVanis results", body);
}

// A section without a page around it, to be inserted into another page's body as finished HTML.
// With no runs, runs_table puts a sentence in the table's place and the links stay.
std::string latest_runs_section(const std::vector<run_summary> &latest)
{
  return "<section class=\"latest\"><h2>Latest runs</h2>" + runs_table(latest) +
         "<p><a href=\"/runs\">All runs</a> <a href=\"/cpus\">By processor</a></p></section>";
}

// Shows a command that pipes a run's JSON straight into curl, which reads it from standard input
// and posts it. The host is escaped, as it is put into the page as text.
std::string send_run_section(const std::string &host)
{
  return "<section class=\"send\"><h2>Send a korvanis run</h2><pre><code>korvanis -b all -t0 --json | curl --json @- "
         "http://" +
         e(host) + "/api/runs</code></pre></section>";
}

std::string matching_runs_section(const std::vector<processor_summary> &models)
{
  // An empty result adds nothing to the page, so no heading stands over an empty list.
  if (models.empty())
    return "";
  // The list can hold several models, each with its own count and a link to its latest run.
  std::string html = "<section class=\"matching\"><h2>korvanis runs of this processor</h2><ul>";
  for (const processor_summary &m : models)
    html += "<li>" + processor_link(m.processor) + ": " + std::to_string(m.runs) + (m.runs == 1 ? " run" : " runs") +
            ", latest " + run_link(m.latest_id) + "</li>";
  return html + "</ul></section>";
}

} // namespace collector
