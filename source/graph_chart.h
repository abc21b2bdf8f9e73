#pragma once
// The comparison chart's fixed figures and its geometry, apart from the window that draws it.

#include "reference_computers.h"
#include "test_catalogue.h"

#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

constexpr rgb_color RGB_COLOR(report::colour COULEUR)
{
  return rgb_color{COULEUR.red, COULEUR.green, COULEUR.blue, COULEUR.alpha};
}

// The chart's colours and series are report/'s; COL is a series' place in CHART_SERIES plus one.
inline constexpr rgb_color NOIR = RGB_COLOR(report::text_colour);   // every text
inline constexpr rgb_color COL1 = RGB_COLOR(report::chart[0].fill); // first reference computer
inline constexpr rgb_color COL2 = RGB_COLOR(report::chart[1].fill); // second reference computer
inline constexpr rgb_color COL3 = RGB_COLOR(report::chart[2].fill); // the user's computer
inline constexpr rgb_color COL4 = RGB_COLOR(report::chart[3].fill); // third reference computer

struct TChartSeries {
  std::string_view LEGEND;
  rgb_color COULEUR;
  // Percentages of tests 1 to 6; none for the user's series, computed from RESULTAT.
  std::optional<std::array<std::int32_t, 6>> STORED;
};

inline constexpr std::array<TChartSeries, 4> CHART_SERIES = [] {
  std::array<TChartSeries, 4> SERIES{};
  static_assert(report::chart.size() == SERIES.size());
  for (std::size_t I = 0; I < SERIES.size(); ++I)
    SERIES[I] = {report::chart[I].legend, RGB_COLOR(report::chart[I].fill), report::chart[I].percentages};
  return SERIES;
}();

// trunc(RESULT x 100 / the first reference computer's result of test NOTEST).
constexpr std::int32_t USER_PERCENTAGE(std::int32_t RESULT, std::int32_t NOTEST)
{
  return report::user_percentage(RESULT, NOTEST);
}

// Left edge and baseline of the bars of tests 1 to 6: three rows, two columns.
inline constexpr std::array<BPoint, 6> GROUP_ORIGINS{
    {{40, 250}, {240, 250}, {40, 370}, {240, 370}, {40, 490}, {240, 490}}};

// The bar of series COL in group NOTEST: 20 wide, standing on the baseline, one unit per
// percent; a negative figure hangs below it. Kept inside VIEW_BOUNDS however large the figure.
BRect BAR_RECT(std::int32_t COL, std::int32_t NOTEST, std::int32_t VAL_POURCENTAGE, BRect VIEW_BOUNDS);

// Start of the baseline of group NOTEST's caption, 10 below and 10 right of its origin.
BPoint CAPTION_POINT(std::int32_t NOTEST);
