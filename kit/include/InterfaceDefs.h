#pragma once
#include "GraphicsDefs.h"

enum color_which {
  B_PANEL_BACKGROUND_COLOR = 1,
  B_PANEL_TEXT_COLOR = 10,
  B_DOCUMENT_BACKGROUND_COLOR = 11,
  B_DOCUMENT_TEXT_COLOR = 12,
  B_CONTROL_BACKGROUND_COLOR = 13,
  B_CONTROL_TEXT_COLOR = 14,
};
rgb_color ui_color(color_which which);

enum border_style { B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER };
enum orientation { B_HORIZONTAL, B_VERTICAL };

// Resizing modes: for each edge of a view, which edge of the parent it keeps its distance to.
// Four bits per edge: left (bits 12-15), top (8-11), right (4-7), bottom (0-3);
// 1 = the parent's left or top edge, 2 = its right or bottom edge, 3 = its centre.
enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = (1u << 12) | (1u << 4),
  B_FOLLOW_RIGHT = (2u << 12) | (2u << 4),
  B_FOLLOW_LEFT_RIGHT = (1u << 12) | (2u << 4),
  B_FOLLOW_H_CENTER = (3u << 12) | (3u << 4),
  B_FOLLOW_TOP = (1u << 8) | 1u,
  B_FOLLOW_BOTTOM = (2u << 8) | 2u,
  B_FOLLOW_TOP_BOTTOM = (1u << 8) | 2u,
  B_FOLLOW_V_CENTER = (3u << 8) | 3u,
  B_FOLLOW_ALL = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
  B_FOLLOW_ALL_SIDES = B_FOLLOW_ALL,
};

// View flags.
enum : uint32 {
  B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
  B_WILL_DRAW = 0x20000000u,
  B_PULSE_NEEDED = 0x10000000u,
  B_NAVIGABLE_JUMP = 0x08000000u,
  B_FRAME_EVENTS = 0x04000000u,
  B_NAVIGABLE = 0x02000000u,
};

enum { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };
