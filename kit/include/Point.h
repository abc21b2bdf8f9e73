/*
 * A pair of float coordinates handled by value; the arithmetic operators return new points.
 */
#pragma once

class BPoint {
 public:
  constexpr BPoint() : x(0), y(0) {}
  constexpr BPoint(float X, float Y) : x(X), y(Y) {}
  void Set(float X, float Y) {
    x = X;
    y = Y;
  }
  BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
  BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
  /* Compares exactly, so points that differ by a rounding error are unequal. */
  bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const BPoint& p) const { return !(*this == p); }

  float x;
  float y;
};
