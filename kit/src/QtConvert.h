/*
 * Converts rectangles, colours and text by value, adding one where an inclusive edge becomes a
 * size and taking it off on the way back.
 */
#pragma once
// Between the kit's geometry and colours and Qt's. Kit rectangles have inclusive edges.
#include <QColor>
#include <QRect>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>

#include "GraphicsDefs.h"
#include "Rect.h"

namespace kit {

inline QRect ToQRect(const BRect& r) {
  // The edges are rounded before the size is taken: left 0 and right 9 give a width of 10, and an
  // inverted rectangle gives 0.
  const int left = static_cast<int>(std::lround(r.left));
  const int top = static_cast<int>(std::lround(r.top));
  const int right = static_cast<int>(std::lround(r.right));
  const int bottom = static_cast<int>(std::lround(r.bottom));
  return QRect(left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1));
}

inline BRect ToBRect(const QRect& r) {
  return BRect(r.left(), r.top(), r.left() + r.width() - 1, r.top() + r.height() - 1);
}

// Nothing is rounded or clamped here, unlike in ToQRect().
inline QRectF ToQRectF(const BRect& r) {
  return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

inline QColor ToQColor(rgb_color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

inline QString ToQString(const char* text) { return QString::fromUtf8(text ? text : ""); }

}  // namespace kit
