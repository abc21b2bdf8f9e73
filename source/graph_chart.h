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

inline constexpr rgb_color NOIR{0, 0, 0, 255};     // every text
inline constexpr rgb_color COL1{255, 0, 0, 255};   // first reference computer
inline constexpr rgb_color COL2{0, 255, 0, 255};   // second reference computer
inline constexpr rgb_color COL3{0, 0, 255, 255};   // the user's computer
inline constexpr rgb_color COL4{255, 0, 255, 255}; // third reference computer

// One series of bars; its COL is its place in CHART_SERIES plus one.
struct TChartSeries {
  std::string_view LEGEND;
  rgb_color COULEUR;
  // Percentages of tests 1 to 6; none for the user's series, computed from RESULTAT.
  std::optional<std::array<std::int32_t, 6>> STORED;
};

inline constexpr std::array<TChartSeries, 4> CHART_SERIES{{
    {REFERENCE_COMPUTERS[0].LEGEND, COL1, REFERENCE_COMPUTERS[0].POURCENTAGES},
    {REFERENCE_COMPUTERS[1].LEGEND, COL2, REFERENCE_COMPUTERS[1].POURCENTAGES},
    {USER_LEGEND, COL3, std::nullopt},
    {REFERENCE_COMPUTERS[2].LEGEND, COL4, REFERENCE_COMPUTERS[2].POURCENTAGES},
}};

// Left edge and baseline of the bars of tests 1 to 6: three rows, two columns.
inline constexpr std::array<BPoint, 6> GROUP_ORIGINS{
    {{40, 250}, {240, 250}, {40, 370}, {240, 370}, {40, 490}, {240, 490}}};

// The bar of series COL in group NOTEST: 20 wide, standing on the baseline, one unit per
// percent; a negative figure hangs below it. Kept inside VIEW_BOUNDS however large the figure.
BRect BAR_RECT(std::int32_t COL, std::int32_t NOTEST, std::int32_t VAL_POURCENTAGE, BRect VIEW_BOUNDS);

// Start of the baseline of group NOTEST's caption, 10 below and 10 right of its origin.
BPoint CAPTION_POINT(std::int32_t NOTEST);
