/*
 * Holds plain value types for drawing: colours that compare equal only when all four channels
 * match, alpha included, eight-byte patterns and pixel formats.
 */
#pragma once
#include "SupportDefs.h"

struct rgb_color {
  uint8 red;
  uint8 green;
  uint8 blue;
  uint8 alpha;
  bool operator==(const rgb_color& c) const {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  bool operator!=(const rgb_color& c) const { return !(*this == c); }
};

struct pattern {
  uint8 data[8];
};
extern const pattern B_SOLID_HIGH;
extern const pattern B_SOLID_LOW;

enum color_space { B_NO_COLOR_SPACE = 0, B_RGB32 = 0x0008, B_RGBA32 = 0x2008 };
