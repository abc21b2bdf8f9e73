/*
 * Builds the HTML of the overview, the reports and the message page as strings, and holds the
 * stylesheet and the upload script that pages link to. Each page function puts a body together,
 * escaping the plain texts it inserts, and hands it to html_page, which adds the head and the
 * header. HTML that is ready made, such as runs_html or the SVG charts, goes in as it stands.
 * Tests are walked in the catalogue's order, and a test's number less one is its index into the
 * averages and the distributions. Class names, stylesheet and asset paths are computed once, on
 * first use, and kept.
 */
#include "pages.h"

#include "catalogue.h"
#include "digest.h"
#include "html.h"
#include "reference_computers.h"
#include "report_parser.h"
#include "svg_charts.h"

#include <cmath>
#include <cstdio>

namespace collector {

// The title is escaped here but the body is inserted as it is, so a caller must already have
// escaped each text inside it. Escaping the body here would show its tags as text.
std::string html_page(std::string_view title, const std::string &body, bool with_upload_script)
{
  // The stylesheet's path holds a digest of its text, so a page built after a style change points
  // at a new name and a copy kept under the old one is not used for it.
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                     html_escape(title) + "</title><link rel=\"stylesheet\" href=\"" + stylesheet_path() + "\">";
  // With defer the browser runs the script after the document is parsed, without holding up the
  // page while it loads.
  if (with_upload_script)
    html += "<script src=\"" + upload_script_path() + "\" defer></script>";
  html += "</head><body><header><a class=\"home\" href=\"/\">KorVanis results</a>"
          "<nav><a href=\"/runs\">Runs</a><a href=\"/cpus\">Processors</a></nav></header><main>" +
          body + "</main></body></html>\n";
  return html;
}

namespace {

// Plain text with a UTF-8 em dash between number and name. It is not escaped, so callers pass it
// through html_escape.
std::string test_title(const ::report::test_entry &test)
{
  return std::to_string(test.number) + " \xE2\x80\x94 " + std::string(test.name());
}

// The chart's series in report/'s order: the user's is "this-machine", the others "reference-N".
const std::array<std::string, ::report::chart.size()> &series_classes()
{
  // Filled on the first call; the language lets one thread initialise a local static while others
  // wait, so no lock is needed, and the reference returned stays valid.
  static const std::array<std::string, ::report::chart.size()> classes = [] {
    std::array<std::string, ::report::chart.size()> result;
    std::size_t reference = 0;
    // The counter grows for the reference series alone, so their numbers run from 1 without a gap
    // wherever the user's series stands: user, other, other gives this-machine, reference-1,
    // reference-2. The stylesheet and the bars of report_page both take their names from here and
    // so agree.
    for (std::size_t i = 0; i < result.size(); ++i)
      result[i] = ::report::chart[i].is_user() ? "this-machine" : "reference-" + std::to_string(++reference);
    return result;
  }();
  return classes;
}

// Writes the colour as CSS wants it: red 255, green 128 and blue 0 give "#ff8000".
std::string css_colour(const ::report::colour &c)
{
  // Seven characters and the closing zero fill the buffer exactly, which holds as long as no
  // component is above 255.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

// Rounds down before printing, since "%.0f" alone would round to the nearest: a rank of 99.7 shows
// as 99, not as 100.
std::string rank_text(double rank)
{
  char text[16];
  std::snprintf(text, sizeof text, "%.0f", std::floor(rank));
  return text;
}

// The ids "upload" and "drop" are the ones upload_script looks up, so a change to either must be
// made in both places. Without the script the form still posts the chosen file to /reports, as
// multipart data in the field "report".
std::string upload_form()
{
  return "<section class=\"upload\"><h2>Send your result.txt</h2>"
         "<form id=\"upload\" method=\"post\" action=\"/reports\" enctype=\"multipart/form-data\">"
         "<label id=\"drop\" class=\"drop\"><span>Drop result.txt here, or choose it:</span>"
         "<input type=\"file\" name=\"report\" accept=\".txt,text/plain\" required></label>"
         "<button type=\"submit\">Send</button></form>"
         "<p class=\"hint\">" +
         html_escape(std::string(where_the_report_is) + " Fill in the five lines at its top first.") + "</p></section>";
}

} // namespace

// Reports newest first, with the date each arrived: the order they are listed in.
std::string reports_table(const std::vector<stored_report> &reports)
{
  // With no reports a sentence takes the table's place, so no header stands over nothing.
  if (reports.empty())
    return "<p>None yet.</p>";
  std::string html = "<table class=\"reports\"><thead><tr><th>Report</th><th>Arrived</th>";
  // The header cells come from field_labels and the row cells from the report's own fields, so the
  // two must keep the same order and number for the columns to line up.
  for (const std::string &label : field_labels())
    html += "<th>" + html_escape(label) + "</th>";
  html += "</tr></thead><tbody>";
  for (const stored_report &r : reports) {
    const std::string id = std::to_string(r.id);
    html += "<tr><td><a href=\"/reports/" + id + "\">" + id + "</a></td><td>" + html_escape(r.received_at) + "</td>";
    for (const std::string &field : r.content.fields)
      html += "<td>" + html_escape(field) + "</td>";
    html += "</tr>";
  }
  return html + "</tbody></table>";
}

// Puts the pieces in reading order: counts, upload form, one figure for each catalogue test,
// latest reports, then runs_html, which must be finished HTML.
std::string overview_page(const statistics_snapshot &stats, std::int64_t runs, const std::vector<stored_report> &latest,
                          const std::string &runs_html)
{
  // Singular and plural are chosen for each count by itself: 1 and 3 give "1 report · 3 korvanis
  // runs".
  std::string body = "<h1>" + std::to_string(stats.reports) + (stats.reports == 1 ? " report" : " reports") +
                     " \xC2\xB7 " + std::to_string(runs) + (runs == 1 ? " korvanis run" : " korvanis runs") + "</h1>";
  body += upload_form();
  body += "<section class=\"tests\">";
  for (const ::report::test_entry &test : ::report::catalogue) {
    // Catalogue numbers start at 1 and the array at 0, so test 1 reads element 0. The snapshot
    // must hold an element for each catalogue number.
    const distribution &d = stats.tests[static_cast<std::size_t>(test.number) - 1];
    // No value is passed to mark in the chart, since the overview is about all reports and not
    // about one.
    body += "<figure><figcaption>" + html_escape(test_title(test)) + "</figcaption>" +
            distribution_svg(d, std::nullopt, "Averages of " + std::string(test.name()));
    // A distribution without reports has no median or percentile to show, so the line of figures
    // is left out while the chart stays.
    if (d.count() > 0)
      body += "<p class=\"figures\">median " + measured_text(d.median(), "Mb/s") + " \xC2\xB7 90th percentile " +
              measured_text(d.p90(), "Mb/s") + "</p>";
    body += "</figure>";
  }
  body += "</section><section class=\"latest\"><h2>Latest reports</h2>" + reports_table(latest) +
          "<p><a href=\"/reports\">All reports</a></p>";
  body += "</section>" + runs_html;
  // The upload form is on this page, so it asks for the script as well.
  return html_page("KorVanis results", body, true);
}

std::string reports_page(const std::string &processor, const std::vector<stored_report> &reports, std::size_t page,
                         bool more)
{
  // The processor is encoded twice for the pager's link, first for the URL and then for the
  // attribute, while the input's value is only HTML-escaped. Searching "A B" gives the base
  // "/reports?cpu=A%20B"; pager sees the question mark and joins the page number with an
  // ampersand. An empty search leaves the base without a query.
  std::string body = "<h1>Reports</h1><form class=\"search\" method=\"get\" action=\"/reports\"><label>Processor"
                     " <input name=\"cpu\" value=\"" +
                     html_escape(processor) +
                     "\" placeholder=\"any\"></label> <button type=\"submit\">Search</button></form>" +
                     reports_table(reports) +
                     pager("/reports" + (processor.empty() ? "" : "?cpu=" + html_escape(percent_encode(processor))),
                           page, more);
  return html_page("Reports \xE2\x80\x94 KorVanis results", body);
}

std::string report_page(const stored_report &r, const statistics_snapshot &stats, const std::string &runs_html)
{
  const std::string id = std::to_string(r.id);
  std::string body = "<h1>Report " + id + "</h1><p class=\"arrived\">Arrived " + html_escape(r.received_at) +
                     "</p><table class=\"machine\"><tbody>";
  // Labels and fields are paired by index, so field_labels must have at least as many entries as
  // the report has fields.
  for (std::size_t i = 0; i < r.content.fields.size(); ++i)
    body += "<tr><th>" + html_escape(field_labels()[i]) + "</th><td>" + html_escape(r.content.fields[i]) + "</td></tr>";
  body += "</tbody></table><section class=\"results\">";
  for (const ::report::test_entry &test : ::report::catalogue) {
    const std::size_t index = static_cast<std::size_t>(test.number) - 1;
    // Kept as a double for the text, the chart's mark and the rank; only the percentage below is
    // worked out from the truncated value.
    const double average = r.content.averages[index];
    const distribution &d = stats.tests[index];
    // As the graph window does: the average truncated into the results table, then its share.
    const std::int32_t percentage = ::report::user_percentage(static_cast<std::int32_t>(average), test.number);
    // One bar for each chart series, in the chart's order, so that series_classes can be indexed
    // alike.
    std::array<comparison_bar, ::report::chart.size()> bars;
    for (std::size_t series = 0; series < bars.size(); ++series) {
      const ::report::chart_series &s = ::report::chart[series];
      // The user's bar takes the percentage just computed; the others read theirs from the series'
      // own table at this test's index. That table is dereferenced for reference series alone, so
      // each of these must have one.
      bars[series] = s.is_user() ? comparison_bar{"This machine", percentage, series_classes()[series]}
                                 : comparison_bar{s.legend, (*s.percentages)[index], series_classes()[series]};
    }
    body += "<article class=\"test\"><h2>" + html_escape(test_title(test)) + "</h2><p class=\"average\">Average <b>" +
            measured_text(average, "Mb/s") + "</b> \xC2\xB7 ";
    // A rank needs others to stand among: with one report counted the page says so, with two or
    // more it shows the rank, and with none it adds nothing after the average.
    if (d.count() == 1)
      body += "the only report";
    else if (d.count() > 1)
      body += "percentile rank <b class=\"rank\">" + rank_text(d.percentile_rank(average)) + "</b> of " +
              std::to_string(d.count()) + " reports";
    body += "</p><div class=\"charts\">" +
            distribution_svg(d, average, "This report among all reports of " + std::string(test.name())) +
            comparison_svg(bars, "This machine beside the reference computers, as percentages of the first") +
            "</div></article>";
  }
  body += "</section>" + runs_html;
  return html_page("Report " + id + " \xE2\x80\x94 KorVanis results", body);
}

// Title and message are both escaped, so a message may quote what was sent. The stylesheet's
// pre-wrap rule for this class keeps the message's line breaks.
std::string message_page(std::string_view title, std::string_view message)
{
  return html_page(title, "<h1>" + html_escape(title) + "</h1><p class=\"message\">" + html_escape(message) +
                              "</p><p><a href=\"/\">Back to the results</a></p>");
}

// The view points into a static string, so it stays valid for callers that keep it.
std::string_view stylesheet()
{
  static const std::string css = [] {
    std::string text =
        R"css(body { font-family: "Nimbus Sans", Helvetica, Arial, sans-serif; margin: 0; color: #1d1d1f; background: #f4f4f0; }
header { background: #2f3b52; padding: 10px 24px; }
header a.home { color: #fff; text-decoration: none; font-weight: bold; }
main { max-width: 1080px; margin: 0 auto; padding: 12px 24px 40px; }
h1 { font-size: 26px; margin: 12px 0; }
h2 { font-size: 17px; margin: 8px 0; }
section { margin: 18px 0; }
.upload form { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
.drop { border: 2px dashed #7a869a; border-radius: 8px; padding: 18px 24px; background: #fff; display: flex; gap: 12px; align-items: center; }
.drop.over { border-color: #1565c0; background: #e8f0fe; }
button { font-size: 15px; padding: 8px 20px; border-radius: 6px; border: 1px solid #1565c0; background: #1565c0; color: #fff; cursor: pointer; }
.hint, .arrived, .figures { color: #5a6270; font-size: 13px; }
.tests { display: grid; grid-template-columns: repeat(auto-fill, minmax(320px, 1fr)); gap: 12px; }
figure { margin: 0; background: #fff; padding: 10px; border-radius: 8px; }
figcaption { font-weight: bold; margin-bottom: 4px; }
table { border-collapse: collapse; background: #fff; }
th, td { text-align: left; padding: 5px 10px; border-bottom: 1px solid #e2e2dc; font-size: 14px; }
.machine th { color: #5a6270; font-weight: normal; }
.test { background: #fff; border-radius: 8px; padding: 10px 14px; margin: 12px 0; }
.charts { display: flex; gap: 24px; flex-wrap: wrap; align-items: center; }
svg text { font-size: 11px; fill: #1d1d1f; }
svg .axis { stroke: #9aa0a6; }
svg .bin { fill: #7a869a; }
svg .mark { stroke: #0000ff; stroke-width: 2; }
)css";
    // The fills of this-machine and reference-N are written from the chart's own colours, so a
    // series added there gets its rule without an edit here.
    for (std::size_t series = 0; series < ::report::chart.size(); ++series)
      text += "svg ." + series_classes()[series] + " { fill: " + css_colour(::report::chart[series].fill) + "; }\n";
    // The classes series-0 to series-7 colour runs by their position in a comparison. They set
    // fill, stroke and background together because one class serves bars, lines and the legend's
    // swatches; lines then need fill none, or the area under a curve would be painted.
    return text +
           R"css(header nav { display: inline; margin-left: 24px; }
header nav a { color: #dfe6f3; margin-right: 16px; text-decoration: none; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.test { overflow-x: auto; }
details summary { cursor: pointer; color: #2f3b52; margin: 6px 0; }
.actions a { margin-right: 14px; }
form.compare, form.search { margin: 10px 0; display: flex; gap: 10px; align-items: center; flex-wrap: wrap; }
input, select { font-size: 14px; padding: 4px 6px; }
.pager { margin: 12px 0; display: flex; gap: 16px; }
.send pre { background: #1d1d1f; color: #f4f4f0; padding: 10px 14px; border-radius: 6px; overflow-x: auto; }
ul.legend { list-style: none; padding: 0; }
ul.legend li { margin: 3px 0; }
.swatch { display: inline-block; width: 12px; height: 10px; margin-right: 6px; }
.ratio { color: #5a6270; }
svg .grid { stroke: #e2e2dc; }
svg .cache { stroke: #9aa0a6; stroke-dasharray: 4 3; }
svg .cache-label { fill: #5a6270; }
svg polyline.line { fill: none; stroke-width: 2; }
.series-0 { fill: #1565c0; stroke: #1565c0; background: #1565c0; }
.series-1 { fill: #c62828; stroke: #c62828; background: #c62828; }
.series-2 { fill: #2e7d32; stroke: #2e7d32; background: #2e7d32; }
.series-3 { fill: #ef6c00; stroke: #ef6c00; background: #ef6c00; }
.series-4 { fill: #6a1b9a; stroke: #6a1b9a; background: #6a1b9a; }
.series-5 { fill: #00838f; stroke: #00838f; background: #00838f; }
.series-6 { fill: #ad1457; stroke: #ad1457; background: #ad1457; }
.series-7 { fill: #5d4037; stroke: #5d4037; background: #5d4037; }
svg polyline.line.series-0, svg polyline.line.series-1, svg polyline.line.series-2, svg polyline.line.series-3,
svg polyline.line.series-4, svg polyline.line.series-5, svg polyline.line.series-6, svg polyline.line.series-7 { fill: none; }
.message { background: #fff3f3; border-left: 4px solid #c62828; padding: 10px 14px; white-space: pre-wrap; }
)css";
  }();
  return css;
}

namespace {

// Takes the first 16 hex digits of the content's SHA-256, which gives "/assets/upload.", the
// digits, then ".js". Any edit to the content changes the digits and so the path.
std::string versioned_path(std::string_view name, std::string_view content, std::string_view extension)
{
  return "/assets/" + std::string(name) + "." + sha256_hex(content).substr(0, 16) + "." + std::string(extension);
}

} // namespace

const std::string &stylesheet_path()
{
  // Hashed once, on the first call, since the text does not change while the program runs.
  static const std::string path = versioned_path("collector", stylesheet(), "css");
  return path;
}

const std::string &upload_script_path()
{
  static const std::string path = versioned_path("upload", upload_script(), "js");
  return path;
}

std::string_view upload_script()
{
  // Cancelling dragover is what lets a browser drop here at all, and cancelling drop keeps it from
  // opening the file instead. A drop without files, such as dragged text, is ignored.
  // requestSubmit checks the form and fires its submit event as the button does, which submit
  // would skip.
  return R"js(// Drag and drop for the upload form; the form itself works without this script.
"use strict";
document.addEventListener("DOMContentLoaded", () => {
  const form = document.getElementById("upload");
  const drop = document.getElementById("drop");
  if (!form || !drop) return;
  const input = form.querySelector("input[type=file]");
  for (const name of ["dragenter", "dragover"])
    drop.addEventListener(name, (event) => { event.preventDefault(); drop.classList.add("over"); });
  for (const name of ["dragleave", "drop"])
    drop.addEventListener(name, (event) => { event.preventDefault(); drop.classList.remove("over"); });
  drop.addEventListener("drop", (event) => {
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    input.files = event.dataTransfer.files;
    form.requestSubmit();
  });
});
)js";
}

} // namespace collector
