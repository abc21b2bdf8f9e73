/*
 * Rounds width and height up to whole numbers: 9.2 gives 10.
 */
#include "Rect.h"

#include <cmath>

int32_t BRect::IntegerWidth() const { return static_cast<int32_t>(std::ceil(Width())); }

int32_t BRect::IntegerHeight() const { return static_cast<int32_t>(std::ceil(Height())); }
