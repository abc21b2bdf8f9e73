/*
 * Builds two SVG charts as strings, a histogram and a set of horizontal bars, and formats doubles
 * as text. Each chart appends elements to one string in paint order, so later ones lie on top.
 * Coordinates get one decimal, while the histogram's end labels go through the two-decimal
 * formatter. Titles, legends and class names are HTML-escaped before they enter the markup.
 */
#include "svg_charts.h"

#include "html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace collector {
namespace {

std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

} // namespace

std::string figure_text(double value)
{
  // Even the largest double fits: 309 integer digits, sign, point, two decimals and the
  // terminator.
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result(text);
  // The two decimals guarantee a point, which stops this loop before integer digits: 100.00
  // becomes "100." and then "100".
  while (result.back() == '0')
    result.pop_back();
  if (result.back() == '.')
    result.pop_back();
  // A small negative such as -0.001 rounds to "-0.00" and is stripped to "-0", so the sign is
  // dropped here.
  return result == "-0" ? "0" : result;
}

std::string exact_text(double value)
{
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  // to_chars writes no terminator, so the end pointer sets the length; on failure the result is
  // empty.
  return std::string(text, written.ec == std::errc{} ? written.ptr : text);
}

std::string distribution_svg(const distribution &d, std::optional<double> mark, std::string_view title)
{
  constexpr double width = 300, height = 90, plot = 64;
  constexpr std::size_t bins = 30;
  std::string svg = "<svg class=\"distribution\" viewBox=\"0 0 300 90\" width=\"300\" height=\"90\" role=\"img\" "
                    "xmlns=\"http://www.w3.org/2000/svg\"><title>" +
                    html_escape(title) + "</title>";
  svg += "<line class=\"axis\" x1=\"0\" y1=\"" + number(plot) + "\" x2=\"300\" y2=\"" + number(plot) + "\"/>";
  if (d.count() == 0) {
    svg += "<text x=\"150\" y=\"40\" text-anchor=\"middle\">no reports yet</text></svg>";
    return svg;
  }
  const std::vector<double> counts = d.histogram(bins);
  const double highest = *std::max_element(counts.begin(), counts.end());
  const double bar = width / bins;
  for (std::size_t i = 0; i < bins; ++i) {
    // Skipping empty bins keeps the one-unit minimum below from drawing them.
    if (counts[i] <= 0)
      continue;
    // The fullest bin is 60 high, leaving 4 units above it.
    const double h = std::max(1.0, counts[i] / highest * (plot - 4));
    svg += "<rect class=\"bin\" x=\"" + number(static_cast<double>(i) * bar + 0.5) + "\" y=\"" + number(plot - h) +
           "\" width=\"" + number(bar - 1) + "\" height=\"" + number(h) + "\"/>";
  }
  if (mark) {
    const double span = d.max() - d.min();
    // A mark outside the range is pinned to x 1 or 299. With range 10 to 20, mark 15 lands at 150,
    // as does any mark when all values are equal.
    const double x = span > 0 ? std::clamp((*mark - d.min()) / span, 0.0, 1.0) * (width - 2) + 1 : width / 2;
    svg +=
        "<line class=\"mark\" x1=\"" + number(x) + "\" y1=\"0\" x2=\"" + number(x) + "\" y2=\"" + number(plot) + "\"/>";
  }
  svg += "<text x=\"0\" y=\"" + number(height - 8) + "\">" + html_escape(figure_text(d.min())) + "</text>";
  svg += "<text x=\"300\" y=\"" + number(height - 8) + "\" text-anchor=\"end\">" + html_escape(figure_text(d.max())) +
         "</text>";
  svg += "</svg>";
  return svg;
}

std::string comparison_svg(const std::array<comparison_bar, 4> &bars, std::string_view title)
{
  constexpr double legend = 380, track = 230, row = 20;
  // The scale grows only past 100: if the largest is 200, a 100 % bar is 115 wide, not 230.
  double highest = 100;
  for (const comparison_bar &b : bars)
    highest = std::max(highest, static_cast<double>(b.percentage));
  std::string svg = "<svg class=\"comparison\" viewBox=\"0 0 680 " + number(row * bars.size()) +
                    "\" width=\"680\" height=\"" + number(row * bars.size()) +
                    "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + html_escape(title) + "</title>";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const comparison_bar &b = bars[i];
    const double y = static_cast<double>(i) * row;
    const double w = std::max(0.0, static_cast<double>(b.percentage)) / highest * track;
    svg += "<text x=\"0\" y=\"" + number(y + 14) + "\">" + html_escape(b.legend) + "</text>";
    svg += "<rect class=\"" + html_escape(b.css_class) + "\" x=\"" + number(legend) + "\" y=\"" + number(y + 4) +
           "\" width=\"" + number(std::max(w, 1.0)) + "\" height=\"12\"/>";
    // Placed from the unraised width, and prints the percentage unclamped, even when negative.
    svg += "<text x=\"" + number(legend + w + 4) + "\" y=\"" + number(y + 14) + "\">" + std::to_string(b.percentage) +
           " %</text>";
  }
  svg += "</svg>";
  return svg;
}

} // namespace collector
