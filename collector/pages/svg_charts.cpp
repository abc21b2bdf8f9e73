/*
 * Draws the site's charts as SVG text: a histogram, percentage bars, curves over block size,
 * grouped bars and a heat map of CPU pairs. Each chart takes finished figures, finds the range
 * they span, turns values into coordinates and appends elements to one string that it returns
 * whole. Coordinates go through number, while figures meant for readers go through measured_text
 * or size_text, and text from the caller is escaped on the way in. Series are coloured by CSS
 * class, so a stylesheet must supply their look; the heat map computes its own fills. Nothing is
 * kept between calls, so charts can be drawn in any order.
 */
#include "svg_charts.h"

#include "html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace collector {
namespace {

// As printf's %.1f and %.2f, without its locale and its lock: a page writes hundreds of figures.
std::string fixed(double value, int decimals)
{
  // The largest double has 309 digits before the point, so a sign, the point and the one or two
  // decimals asked for here fit as well. The result of to_chars is not checked, so a larger count
  // of decimals needs a larger buffer.
  char text[400]; // any double
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
}

// A coordinate, to a tenth: from whole tenths, which is quicker than any general formatting and
// a page has hundreds of them.
std::string number(double value)
{
  // Written as a negation so that NaN, which fails every comparison, also takes this branch. Below
  // the limit, ten times the value stays well inside long long, which llround needs.
  if (!(std::fabs(value) < 1e15))
    return fixed(value, 1);
  // 12.34 becomes 123 tenths and is written as 12.3. The sign is taken from the rounded tenths, so
  // -0.04 comes out as 0.0 without a minus.
  const long long tenths = std::llround(value * 10);
  const unsigned long long size = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
  return (tenths < 0 ? "-" : "") + std::to_string(size / 10) + '.' + static_cast<char>('0' + size % 10);
}

} // namespace

// The histogram spans 300 units in 30 bins of 10 each, from the smallest value at the left to the
// largest at the right. The optional mark is a vertical line placed on that same scale.
std::string distribution_svg(const distribution &d, std::optional<double> mark, std::string_view title)
{
  constexpr double width = 300, height = 90, plot = 64;
  constexpr std::size_t bins = 30;
  std::string svg = "<svg class=\"distribution\" viewBox=\"0 0 300 90\" width=\"300\" height=\"90\" role=\"img\" "
                    "xmlns=\"http://www.w3.org/2000/svg\"><title>" +
                    html_escape(title) + "</title>";
  svg += "<line class=\"axis\" x1=\"0\" y1=\"" + number(plot) + "\" x2=\"300\" y2=\"" + number(plot) + "\"/>";
  // Returns before the histogram, the minimum and the maximum are asked for, and closes the svg
  // itself. The axis is already drawn, so an empty chart keeps its baseline.
  if (d.count() == 0) {
    svg += "<text x=\"150\" y=\"40\" text-anchor=\"middle\">no reports yet</text></svg>";
    return svg;
  }
  const std::vector<double> counts = d.histogram(bins);
  // The counts must not be empty here, and the loop below reads one for each of the bins.
  const double highest = *std::max_element(counts.begin(), counts.end());
  const double bar = width / bins;
  for (std::size_t i = 0; i < bins; ++i) {
    if (counts[i] <= 0)
      continue;
    // The fullest bin is 60 high, which leaves 4 units free above it, and half its count gives 30.
    // The minimum of 1 keeps a bin with very few reports visible beside a very full one.
    const double h = std::max(1.0, counts[i] / highest * (plot - 4));
    // The half unit of inset and the width of 9 leave a gap of one unit between neighbouring bars.
    svg += "<rect class=\"bin\" x=\"" + number(static_cast<double>(i) * bar + 0.5) + "\" y=\"" + number(plot - h) +
           "\" width=\"" + number(bar - 1) + "\" height=\"" + number(h) + "\"/>";
  }
  if (mark) {
    const double span = d.max() - d.min();
    // A mark outside the range is held at the nearer end, and the line stays between 1 and 299 so
    // that its stroke is not cut off. With values from 100 to 300, a mark of 250 lands at 0.75 *
    // 298 + 1 = 224.5. When all values are equal there is no range to divide by, and the mark goes
    // to the middle.
    const double x = span > 0 ? std::clamp((*mark - d.min()) / span, 0.0, 1.0) * (width - 2) + 1 : width / 2;
    svg +=
        "<line class=\"mark\" x1=\"" + number(x) + "\" y1=\"0\" x2=\"" + number(x) + "\" y2=\"" + number(plot) + "\"/>";
  }
  svg += "<text x=\"0\" y=\"" + number(height - 8) + "\">" + html_escape(measured_text(d.min(), "Mb/s")) + "</text>";
  svg += "<text x=\"300\" y=\"" + number(height - 8) + "\" text-anchor=\"end\">" +
         html_escape(measured_text(d.max(), "Mb/s")) + "</text>";
  svg += "</svg>";
  return svg;
}

// Draws one row for each bar: legend at the left, bar from x = 380, percentage just after the
// bar's end.
std::string comparison_svg(const std::array<comparison_bar, 4> &bars, std::string_view title)
{
  constexpr double legend = 380, track = 230, row = 20;
  // Starting from 100 keeps a full track equal to 100 % unless some bar exceeds it. With 50 and
  // 200, the scale grows to 200 and the bars are 57.5 and 230 wide. It also keeps the division
  // below away from zero.
  double highest = 100;
  for (const comparison_bar &b : bars)
    highest = std::max(highest, static_cast<double>(b.percentage));
  std::string svg = "<svg class=\"comparison\" viewBox=\"0 0 680 " + number(row * bars.size()) +
                    "\" width=\"680\" height=\"" + number(row * bars.size()) +
                    "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + html_escape(title) + "</title>";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const comparison_bar &b = bars[i];
    const double y = static_cast<double>(i) * row;
    // A negative percentage counts as no length, though its number is still printed as given. The
    // rectangle is drawn at least 1 wide, so even 0 % leaves a visible sliver.
    const double w = std::max(0.0, static_cast<double>(b.percentage)) / highest * track;
    svg += "<text x=\"0\" y=\"" + number(y + 14) + "\">" + html_escape(b.legend) + "</text>";
    svg += "<rect class=\"" + html_escape(b.css_class) + "\" x=\"" + number(legend) + "\" y=\"" + number(y + 4) +
           "\" width=\"" + number(std::max(w, 1.0)) + "\" height=\"12\"/>";
    svg += "<text x=\"" + number(legend + w + 4) + "\" y=\"" + number(y + 14) + "\">" + std::to_string(b.percentage) +
           " %</text>";
  }
  svg += "</svg>";
  return svg;
}

} // namespace collector

namespace collector {
namespace {

// The number of series classes before they repeat: colour 9 gives series-1 again. The stylesheet
// has to define series-0 to series-7, and a change here must be matched there.
constexpr std::size_t colours = 8;

std::string series_class(std::size_t colour) { return "series-" + std::to_string(colour % colours); }

// A round step of about a fifth of `top`, so that the axis shows four to six marks.
double axis_step(double top)
{
  // The value must be above zero, since its logarithm is taken. For a top of 1300, raw is 260 and
  // power is 100; 100, 200 and 250 are too small, so the step is 500 and the axis has marks at 0,
  // 500, 1000 and 1500.
  const double raw = top / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * power >= raw)
      return m * power;
  // The factor 10 in the list already covers raw by the choice of power; this catches a rounding
  // error in the logarithm.
  return 10 * power;
}

std::string axis_value(double value, double step)
{
  char text[40];
  std::snprintf(text, sizeof text, step < 1 ? "%.2f" : "%.0f", value);
  return text;
}

// Each entry is a text and its colour number. The given y is the text baseline of the first row,
// and the rows are 16 apart, the same figure the charts use when they reserve height for a legend.
std::string legend_svg(const std::vector<std::pair<std::string, std::size_t>> &entries, double x, double y)
{
  std::string svg;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double row = y + static_cast<double>(i) * 16;
    svg += "<rect class=\"" + series_class(entries[i].second) + "\" x=\"" + number(x) + "\" y=\"" + number(row - 9) +
           "\" width=\"12\" height=\"10\"/><text x=\"" + number(x + 18) + "\" y=\"" + number(row) + "\">" +
           html_escape(entries[i].first) + "</text>";
  }
  return svg;
}

} // namespace

// Returns plain text, not markup: the unit comes from the caller, so the charts escape the result
// before it goes into the svg.
std::string measured_text(double value, std::string_view unit) { return fixed(value, 2) + " " + std::string(unit); }

// Picks the largest unit that the size reaches, so the tests must run from the largest down. The
// curve's axis inserts the result unescaped, so the unit names must stay free of markup
// characters.
std::string size_text(std::uint64_t bytes)
{
  constexpr std::uint64_t kb = 1024, mb = 1024 * kb, gb = 1024 * mb;
  const auto in = [&](std::uint64_t unit, const char *name) {
    char text[64];
    const double value = static_cast<double>(bytes) / static_cast<double>(unit);
    // An exact multiple has no decimals and anything else has one: 2048 gives 2 Kb, 1536 gives 1.5
    // Kb, and 1025 gives 1.0 Kb, where the decimal shows that the size is not exact.
    std::snprintf(text, sizeof text, bytes % unit == 0 ? "%.0f %s" : "%.1f %s", value, name);
    return std::string(text);
  };
  if (bytes >= gb)
    return in(gb, "Gb");
  if (bytes >= mb)
    return in(mb, "Mb");
  if (bytes >= kb)
    return in(kb, "Kb");
  return std::to_string(bytes) + " bytes";
}

// Block sizes run along a base 2 logarithmic axis and values up a linear one from zero. The grid
// and the cache lines are appended before the series, so the curves are painted over them.
std::string curve_svg(const std::vector<curve_series> &series, const std::vector<cache_mark> &caches,
                      std::string_view unit, std::string_view title)
{
  constexpr double width = 720, left = 70, right = 20, top = 26, plot_height = 240;
  const bool legend = series.size() > 1;
  const double legend_height = legend ? 16.0 * static_cast<double>(series.size()) + 8 : 0;
  const double height = top + plot_height + 44 + legend_height;
  std::uint64_t smallest = 0, largest = 0;
  double highest = 0;
  for (const curve_series &s : series)
    for (const auto &[bytes, value] : s.points) {
      // Zero stands for no point seen yet; without that test the minimum would stay at 0.
      smallest = smallest == 0 ? bytes : std::min(smallest, bytes);
      largest = std::max(largest, bytes);
      highest = std::max(highest, value);
    }
  std::string svg = "<svg class=\"curve\" viewBox=\"0 0 720 " + number(height) + "\" width=\"720\" height=\"" +
                    number(height) + "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" +
                    html_escape(title) + "</title>";
  // Must come before the logarithm of the smallest size and before axis_step, both of which need a
  // value above zero.
  if (largest == 0 || highest <= 0)
    return svg + "<text x=\"360\" y=\"40\" text-anchor=\"middle\">no figures</text></svg>";
  const double low = std::log2(static_cast<double>(smallest));
  // At least one doubling, so that a single block size does not divide by zero in x_of; its point
  // then sits at the left edge. From 1 Kb to 1 Mb, low is 10 and the span is 10, so 32 Kb lies
  // halfway, at 70 + 0.5 * 630 = 385.
  const double span = std::max(1.0, std::log2(static_cast<double>(largest)) - low);
  const double plot_width = width - left - right;
  const auto x_of = [&](double bytes) { return left + (std::log2(bytes) - low) / span * plot_width; };
  const double step = axis_step(highest);
  // Rounded up to a whole step, so the topmost grid line is at or above the highest point. A
  // highest value of 1300 with a step of 500 gives 1500, and a value of 750 is then drawn at 26 +
  // 240 - 120 = 146.
  const double y_top = std::ceil(highest / step) * step;
  const auto y_of = [&](double value) { return top + plot_height - value / y_top * plot_height; };

  // The half step of slack keeps the top line when repeated addition of a fractional step ends
  // slightly above y_top.
  for (double v = 0; v <= y_top + step / 2; v += step) {
    svg += "<line class=\"grid\" x1=\"" + number(left) + "\" y1=\"" + number(y_of(v)) + "\" x2=\"" +
           number(width - right) + "\" y2=\"" + number(y_of(v)) + "\"/>";
    svg += "<text x=\"" + number(left - 6) + "\" y=\"" + number(y_of(v) + 4) + "\" text-anchor=\"end\">" +
           axis_value(v, step) + "</text>";
  }
  svg += "<text x=\"4\" y=\"" + number(top - 12) + "\">" + html_escape(unit) + "</text>";
  // Every block size doubling; labelled every other one when there are many.
  const std::size_t doublings = static_cast<std::size_t>(span);
  // With 16 doublings, every mark keeps its tick but only the even ones get a label, so the texts
  // do not run into each other.
  const std::size_t every = doublings > 12 ? 2 : 1;
  for (std::size_t i = 0; i <= doublings; ++i) {
    // Marks are counted from the smallest size, not from a power of two: when that is 3 Kb, they
    // stand at 3, 6 and 12 Kb.
    const double bytes = std::exp2(low + static_cast<double>(i));
    const double x = x_of(bytes);
    svg += "<line class=\"axis\" x1=\"" + number(x) + "\" y1=\"" + number(top + plot_height) + "\" x2=\"" + number(x) +
           "\" y2=\"" + number(top + plot_height + 4) + "\"/>";
    if (i % every == 0)
      svg += "<text x=\"" + number(x) + "\" y=\"" + number(top + plot_height + 16) + "\" text-anchor=\"middle\">" +
             size_text(static_cast<std::uint64_t>(bytes)) + "</text>";
  }
  svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(top + plot_height + 34) +
         "\" text-anchor=\"middle\">block size</text>";
  svg += "<line class=\"axis\" x1=\"" + number(left) + "\" y1=\"" + number(top + plot_height) + "\" x2=\"" +
         number(width - right) + "\" y2=\"" + number(top + plot_height) + "\"/>";
  for (const cache_mark &c : caches) {
    // A cache outside the measured sizes would be drawn outside the plot, so it is left out.
    if (c.bytes < smallest || c.bytes > largest)
      continue;
    const double x = x_of(static_cast<double>(c.bytes));
    const bool near_end = x > width - right - 60; // its label to the left of the line, inside the chart
    svg += "<line class=\"cache\" x1=\"" + number(x) + "\" y1=\"" + number(top) + "\" x2=\"" + number(x) + "\" y2=\"" +
           number(top + plot_height) + "\"/><text class=\"cache-label\" x=\"" + number(near_end ? x - 3 : x + 3) +
           "\" y=\"" + number(top + 10) + "\"" + (near_end ? " text-anchor=\"end\"" : "") + ">" +
           html_escape(c.label + " " + size_text(c.bytes)) + "</text>";
  }
  // Points are joined in the order they arrive, without sorting, so each series must come ordered
  // by block size for its line to run from left to right.
  for (const curve_series &s : series) {
    std::string points;
    std::string dots;
    for (const auto &[bytes, value] : s.points) {
      const std::string x = number(x_of(static_cast<double>(bytes))), y = number(y_of(value));
      points += (points.empty() ? "" : " ") + x + "," + y;
      dots += "<circle class=\"" + series_class(s.colour) + "\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"3\"><title>" +
              html_escape(s.legend + ": " + size_text(bytes) + ", " + measured_text(value, unit)) + "</title></circle>";
    }
    // The dots follow the line so that they lie on top of it and their titles can be reached by
    // the pointer.
    svg += "<polyline class=\"line " + series_class(s.colour) + "\" points=\"" + points + "\"/>" + dots;
  }
  if (legend) {
    std::vector<std::pair<std::string, std::size_t>> entries;
    for (const curve_series &s : series)
      entries.emplace_back(s.legend, s.colour);
    // With two series the legend rows stand at 322 and 338, inside a height of 350. This offset
    // and legend_height have to change together.
    svg += legend_svg(entries, left, top + plot_height + 56);
  }
  return svg + "</svg>";
}

// Each label has a group of bars, one slot for each series, and a series' values are matched to
// the labels by position.
std::string kernel_bars_svg(const std::vector<std::string> &labels, const std::vector<bar_series> &series,
                            std::string_view unit, std::string_view title)
{
  constexpr double width = 720, left = 70, right = 130, bar = 12;
  const bool legend = series.size() > 1;
  // Each series takes 12 units and the group ends with a gap of 10. Two series and three labels
  // give groups of 34 and a total height of 102 + 8 + 40 = 150.
  const double group = bar * static_cast<double>(series.size()) + 10;
  const double legend_height = legend ? 16.0 * static_cast<double>(series.size()) + 8 : 0;
  const double height = group * static_cast<double>(labels.size()) + 8 + legend_height;
  double highest = 0;
  for (const bar_series &s : series)
    for (double v : s.values)
      highest = std::max(highest, v);
  std::string svg = "<svg class=\"bars\" viewBox=\"0 0 720 " + number(height) + "\" width=\"720\" height=\"" +
                    number(height) + "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" +
                    html_escape(title) + "</title>";
  const double track = width - left - right;
  for (std::size_t l = 0; l < labels.size(); ++l) {
    const double y = static_cast<double>(l) * group + 4;
    svg += "<text x=\"0\" y=\"" + number(y + group / 2) + "\">" + html_escape(labels[l]) + "</text>";
    for (std::size_t i = 0; i < series.size(); ++i) {
      // A series with fewer values than labels counts as zero for the rest. Such a bar is skipped,
      // but its slot stays empty, so the other series keep their place in the group.
      const double value = l < series[i].values.size() ? series[i].values[l] : 0;
      if (value <= 0)
        continue;
      // The longest bar takes the track of 520, and the 130 units kept at the right hold its
      // figure. A value of 50 against a highest of 200 is 130 wide.
      const double w = highest > 0 ? std::max(1.0, value / highest * track) : 1;
      const double row = y + static_cast<double>(i) * bar;
      svg += "<rect class=\"" + series_class(series[i].colour) + "\" x=\"" + number(left) + "\" y=\"" + number(row) +
             "\" width=\"" + number(w) + "\" height=\"" + number(bar - 2) + "\"><title>" +
             html_escape(series[i].legend + ": " + labels[l] + " " + measured_text(value, unit)) + "</title></rect>";
      svg += "<text x=\"" + number(left + w + 4) + "\" y=\"" + number(row + bar - 3) + "\">" +
             html_escape(measured_text(value, unit)) + "</text>";
    }
  }
  if (legend) {
    std::vector<std::pair<std::string, std::size_t>> entries;
    for (const bar_series &s : series)
      entries.emplace_back(s.legend, s.colour);
    svg += legend_svg(entries, left, group * static_cast<double>(labels.size()) + 20);
  }
  return svg + "</svg>";
}

namespace {

// Beyond this many CPUs a heat map shows blocks of them: a cell a pair would weigh more than the page.
constexpr std::size_t most_heat_map_blocks = 64;

// A cell of the heat map: the pair of two CPUs, or the median of the pairs between two blocks of them.
struct heat_cell {
  // Positions among the blocks, not CPU numbers. When a block is a single CPU they are also
  // positions in the list of CPUs, which the cell titles rely on.
  std::size_t row, column;
  double ns;
};

// The figures must not be empty, and their order is changed. For 40, 10, 30, 20 the middle is 2:
// nth_element puts 30 there with 10 and 20 before it, and the larger of those, 20, is averaged
// with 30 to give 25. This avoids a full sort.
double median_of(std::vector<double> &figures)
{
  const std::size_t middle = figures.size() / 2;
  std::nth_element(figures.begin(), figures.begin() + static_cast<std::ptrdiff_t>(middle), figures.end());
  const double upper = figures[middle];
  if (figures.size() % 2 == 1)
    return upper;
  return (*std::max_element(figures.begin(), figures.begin() + static_cast<std::ptrdiff_t>(middle)) + upper) / 2;
}

} // namespace

// CPUs are numbered by place, gathered into blocks if they are too many, and the pairs become
// cells that are drawn on both sides of the diagonal. The layout is worked out before the svg is
// opened, as its size depends on the labels.
std::string heat_map_svg(const std::vector<run_pair> &pairs, std::string_view title)
{
  // Each CPU's place among them, by its number: a machine's pairs are many, its CPUs few.
  int highest_cpu = -1;
  // CPU numbers are used as indexes below, so they must not be negative. Without pairs this stays
  // at -1 and the table of places is empty.
  for (const run_pair &p : pairs)
    highest_cpu = std::max({highest_cpu, p.from, p.to});
  std::vector<std::size_t> place(static_cast<std::size_t>(highest_cpu + 1), 0);
  for (const run_pair &p : pairs)
    place[static_cast<std::size_t>(p.from)] = place[static_cast<std::size_t>(p.to)] = 1;
  std::vector<int> cpus;
  for (std::size_t cpu = 0; cpu < place.size(); ++cpu)
    if (place[cpu] != 0) {
      // The table first holds a flag for each CPU seen and is then overwritten with its position,
      // each flag being read before it is replaced. CPUs 0, 2 and 5 get places 0, 1 and 2, so gaps
      // in the numbering take no room.
      place[cpu] = cpus.size();
      cpus.push_back(static_cast<int>(cpu));
    }
  // CPUs in order, `block` of them a row and a column.
  const std::size_t block = std::max<std::size_t>(1, (cpus.size() + most_heat_map_blocks - 1) / most_heat_map_blocks);
  // Both divisions round up. 100 CPUs make blocks of 2 and 50 squares a side; 65 CPUs also make
  // blocks of 2, giving 33 squares with one CPU in the last.
  const std::size_t n = (cpus.size() + block - 1) / block;
  const auto block_of = [&](int cpu) { return place[static_cast<std::size_t>(cpu)] / block; };
  const auto label_of = [&](std::size_t b) {
    // The last block may be short, so its end is held to the list. Labels show CPU numbers rather
    // than places, and a range can span numbers that do not occur in the pairs.
    const int first = cpus[b * block], last = cpus[std::min(cpus.size(), (b + 1) * block) - 1];
    return std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
  };
  std::string grouping;
  if (block > 1) {
    const std::size_t last = cpus.size() - (n - 1) * block;
    grouping = "each square the median of the pairs between two blocks of " + std::to_string(block) + " CPUs" +
               (last < block ? " (the last of " + std::to_string(last) + ")" : "");
  }
  // Without pairs both are the end iterator, so they must not be dereferenced before the return
  // for an empty list further down.
  const auto [lowest, highest] = std::minmax_element(pairs.begin(), pairs.end(),
                                                     [](const run_pair &x, const run_pair &y) { return x.ns < y.ns; });
  // Up to 20 squares a side get the full 24 units, and 64 get 7.5. The inner maximum avoids a
  // division by zero when there are no CPUs.
  const double cell = std::clamp(480.0 / static_cast<double>(std::max<std::size_t>(n, 1)), 3.0, 24.0);
  constexpr double top = 34, scale_height = 40, glyph = 6.5;
  std::size_t widest = 0;
  for (std::size_t b = 0; b < n && block > 1; ++b)
    widest = std::max(widest, label_of(b).size());
  const double left = std::max(top, static_cast<double>(widest) * glyph + 8);
  const double side = cell * static_cast<double>(n);
  // Wide enough for its two labels however few the CPUs.
  const double scale_width = std::max(side, 160.0);
  const double width = left + scale_width + 4, height = top + side + scale_height + (grouping.empty() ? 0 : 16);
  // A label for every row and column while they fit, else for every k-th; a block's range is wider
  // than the cell under it.
  const std::size_t row_step = static_cast<std::size_t>(std::ceil(14.0 / cell));
  // With cells of 7.5, rows are labelled every second one, as 14 / 7.5 rounds up to 2. Block
  // labels seven characters wide need 51.5 units, so columns are labelled every seventh.
  const std::size_t column_step =
      block > 1 ? static_cast<std::size_t>(std::ceil((static_cast<double>(widest) * glyph + 6) / cell)) : row_step;
  std::string svg = "<svg class=\"heat-map\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\" width=\"" +
                    number(width) + "\" height=\"" + number(height) +
                    "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" +
                    html_escape(grouping.empty() ? std::string(title) : std::string(title) + ", " + grouping) +
                    "</title>";
  if (pairs.empty())
    return svg + "<text x=\"10\" y=\"20\">no pairs</text></svg>";
  const double span = highest->ns - lowest->ns;
  // From #eef4fb at the lowest pair to #08306b at the highest.
  const auto colour = [&](double ns) {
    // When all pairs are equal there is no range to divide by, and every cell gets the lightest
    // colour.
    const double t = span > 0 ? (ns - lowest->ns) / span : 0;
    // Each channel is mixed linearly: halfway between the extremes, red is 238 - 230 * 0.5 = 123.
    const auto mix = [t](int light, int dark) { return std::to_string(std::lround(light + (dark - light) * t)); };
    return "rgb(" + mix(0xee, 0x08) + "," + mix(0xf4, 0x30) + "," + mix(0xfb, 0x6b) + ")";
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double at = (static_cast<double>(i) + 0.5) * cell;
    const std::string label = html_escape(block > 1 ? label_of(i) : std::to_string(cpus[i]));
    if (i % column_step == 0)
      svg += "<text x=\"" + number(left + at) + "\" y=\"" + number(top - 6) + "\" text-anchor=\"middle\">" + label +
             "</text>";
    if (i % row_step == 0)
      svg += "<text x=\"" + number(left - 4) + "\" y=\"" + number(top + at + 4) + "\" text-anchor=\"end\">" + label +
             "</text>";
  }
  std::vector<heat_cell> cells;
  if (block == 1) {
    for (const run_pair &p : pairs)
      cells.push_back({block_of(p.from), block_of(p.to), p.ns});
  } else {
    // The pairs between blocks i <= j, at i * n + j.
    std::vector<std::vector<double>> between(n * n);
    for (const run_pair &p : pairs) {
      const std::size_t a = block_of(p.from), b = block_of(p.to);
      // The smaller block goes first, so a pair lands in the same list whichever way round it was
      // measured. With 50 blocks, 7 and 3 both ways go to 3 * 50 + 7 = 157.
      between[std::min(a, b) * n + std::max(a, b)].push_back(p.ns);
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i; j < n; ++j)
        if (std::vector<double> &figures = between[i * n + j]; !figures.empty())
          cells.push_back({i, j, median_of(figures)});
  }
  // Titles on the cells while there are few; with many they would weigh more than the page.
  const bool cell_titles = n <= 32;
  // The place to draw is passed apart from the cell, so the mirrored square reuses the same colour
  // and title.
  const auto draw = [&](const heat_cell &c, std::size_t row, std::size_t column) {
    svg += "<rect x=\"" + number(left + static_cast<double>(column) * cell) + "\" y=\"" +
           number(top + static_cast<double>(row) * cell) + "\" width=\"" + number(cell) + "\" height=\"" +
           number(cell) + "\" fill=\"" + colour(c.ns) + "\">";
    if (cell_titles)
      svg += "<title>" +
             html_escape("CPU " + std::to_string(cpus[c.row]) + " and " + std::to_string(cpus[c.column]) + ": " +
                         measured_text(c.ns, "ns")) +
             "</title>";
    svg += "</rect>";
  };
  for (const heat_cell &c : cells) {
    draw(c, c.row, c.column);
    if (c.row != c.column) // a block with itself has one cell
      draw(c, c.column, c.row);
  }
  const double scale_y = top + side + 10;
  // The ends come from the same function as the cells, and both blend linearly, so the strip
  // matches the squares.
  svg += "<defs><linearGradient id=\"heat-scale\"><stop offset=\"0\" stop-color=\"" + colour(lowest->ns) +
         "\"/><stop offset=\"1\" stop-color=\"" + colour(highest->ns) + "\"/></linearGradient></defs>";
  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(scale_y) + "\" width=\"" + number(scale_width) +
         "\" height=\"8\" fill=\"url(#heat-scale)\"/>";
  svg += "<text x=\"" + number(left) + "\" y=\"" + number(scale_y + 22) + "\">" +
         html_escape(measured_text(lowest->ns, "ns")) + "</text>";
  svg += "<text x=\"" + number(left + scale_width) + "\" y=\"" + number(scale_y + 22) + "\" text-anchor=\"end\">" +
         html_escape(measured_text(highest->ns, "ns")) + "</text>";
  // This line is what the extra 16 units in the height are for.
  if (!grouping.empty())
    svg += "<text x=\"" + number(left) + "\" y=\"" + number(scale_y + 38) + "\">" + html_escape(grouping) + "</text>";
  return svg + "</svg>";
}

} // namespace collector
