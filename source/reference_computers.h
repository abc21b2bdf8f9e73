#pragma once
// The three reference computers of the comparison chart and the user's share of the first one:
// plain figures, shown by the graph window and by the collector's pages.

#include <array>
#include <cstdint>
#include <string_view>

struct TReferenceComputer {
  std::string_view LEGEND;
  // Tests 1 to 6, as percentages of the first reference computer's result.
  std::array<std::int32_t, 6> POURCENTAGES;
};

inline constexpr std::array<TReferenceComputer, 3> REFERENCE_COMPUTERS{{
    {"Athlon64 3000+ 2Ghz, Via K8T800 DDR 400 (Morvath)", {100, 100, 100, 100, 100, 100}},
    {"P3 celeron Mobile 1,066Ghz Via VT8605 PC133 SDRAM (Pellinor)", {14, 21, 7, 24, 26, 7}},
    {"AMD K6-2 500Mhz SDRAM PC100 (Tandry)", {9, 10, 5, 6, 5, 5}},
}};

inline constexpr std::string_view USER_LEGEND = "Your systeme ";

// The first reference computer's result of tests 1 to 6: the 100 % of each group.
inline constexpr std::array<std::int32_t, 6> REFERENCE_RESULTS{7889, 8729, 1247, 8632, 10915, 1392};

// trunc(RESULT x 100 / reference of test NOTEST), the product in 64 bits so no figure overflows.
constexpr std::int32_t USER_PERCENTAGE(std::int32_t RESULT, std::int32_t NOTEST)
{
  const std::int64_t REFERENCE = REFERENCE_RESULTS.at(static_cast<std::size_t>(NOTEST) - 1);
  // Every reference is above 100, so the quotient of any 32-bit result fits 32 bits.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(RESULT) * 100 / REFERENCE);
}
