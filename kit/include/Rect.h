/*
 * Keeps a rectangle as four float edges, from which sizes, corners and hit tests are worked out on
 * demand. The edges are not forced into order, so a caller that needs a proper rectangle asks
 * IsValid.
 */
#pragma once
#include <cstdint>

#include "Point.h"

// A rectangle with inclusive edges: (0, 0, 401, 598) covers 402 by 599 pixels.
class BRect {
 public:
  // Right and bottom lie before left and top, so a default rectangle is invalid.
  constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint leftTop, BPoint rightBottom)
      : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

  void Set(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  // One less than the pixels covered: edges 0 and 401 give 401.
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  int32_t IntegerWidth() const;
  int32_t IntegerHeight() const;
  bool IsValid() const { return left <= right && top <= bottom; }
  BPoint LeftTop() const { return BPoint(left, top); }
  BPoint RightBottom() const { return BPoint(right, bottom); }
  void OffsetBy(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Keeps the size: (10, 10, 30, 20) moved to (0, 5) becomes (0, 5, 20, 15).
  void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
  // Both sides move, so the width shrinks by twice dx; negative values enlarge the rectangle.
  void InsetBy(float dx, float dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
  }
  bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  bool operator==(const BRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const BRect& r) const { return !(*this == r); }

  float left;
  float top;
  float right;
  float bottom;
};
