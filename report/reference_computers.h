#pragma once
// The comparison chart's series in their order, with their colours, and the reference computers'
// figures: drawn by the graph window and by the collector's pages.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace report {

struct colour {
  std::uint8_t red, green, blue, alpha;
};

inline constexpr colour text_colour{0, 0, 0, 255};

struct chart_series {
  std::string_view legend;
  colour fill;
  // Tests 1 to 6, as percentages of the first reference computer's result; none for the
  // user's own series, which comes from the user's averages.
  std::optional<std::array<std::int32_t, 6>> percentages;

  constexpr bool is_user() const { return !percentages.has_value(); }
};

// Legend rows top to bottom and bars left to right in each test's group.
inline constexpr std::array<chart_series, 4> chart{{
    {"Athlon64 3000+ 2Ghz, Via K8T800 DDR 400 (Morvath)", {255, 0, 0, 255}, {{100, 100, 100, 100, 100, 100}}},
    {"P3 celeron Mobile 1,066Ghz Via VT8605 PC133 SDRAM (Pellinor)", {0, 255, 0, 255}, {{14, 21, 7, 24, 26, 7}}},
    {"Your systeme ", {0, 0, 255, 255}, std::nullopt},
    {"AMD K6-2 500Mhz SDRAM PC100 (Tandry)", {255, 0, 255, 255}, {{9, 10, 5, 6, 5, 5}}},
}};

// The first reference computer's result of tests 1 to 6: the 100 % of each group.
inline constexpr std::array<std::int32_t, 6> reference_results{7889, 8729, 1247, 8632, 10915, 1392};

// trunc(result x 100 / reference of `test`), the product in 64 bits so no figure overflows.
constexpr std::int32_t user_percentage(std::int32_t result, std::int32_t test)
{
  const std::int64_t reference = reference_results.at(static_cast<std::size_t>(test) - 1);
  // Every reference is above 100, so the quotient of any 32-bit result fits 32 bits.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(result) * 100 / reference);
}

} // namespace report
