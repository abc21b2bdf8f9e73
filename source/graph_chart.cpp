#include "graph_chart.h"

#include <algorithm>

namespace {

const BPoint &ORIGIN(std::int32_t NOTEST) { return GROUP_ORIGINS.at(static_cast<std::size_t>(NOTEST) - 1); }

} // namespace

BRect BAR_RECT(std::int32_t COL, std::int32_t NOTEST, std::int32_t VAL_POURCENTAGE, BRect VIEW_BOUNDS)
{
  const BPoint BASE = ORIGIN(NOTEST);
  const float LEFT = BASE.x + static_cast<float>((COL - 1) * 30);
  // The far end is clamped before it becomes a float, where a huge figure would lose its units.
  const std::int64_t BASELINE = static_cast<std::int64_t>(BASE.y);
  const std::int64_t FAR_END = std::clamp(BASELINE - VAL_POURCENTAGE, static_cast<std::int64_t>(VIEW_BOUNDS.top),
                                          static_cast<std::int64_t>(VIEW_BOUNDS.bottom));
  return BRect(LEFT, static_cast<float>(std::min(FAR_END, BASELINE)), LEFT + 20,
               static_cast<float>(std::max(FAR_END, BASELINE)));
}

BPoint CAPTION_POINT(std::int32_t NOTEST)
{
  const BPoint BASE = ORIGIN(NOTEST);
  return BPoint(BASE.x + 10, BASE.y + 10);
}
