#pragma once
// Turns the bytes of an image file into a new bitmap; null when they are not a complete image.
#include <cstddef>

class BBitmap;

namespace kit {
BBitmap* DecodeBitmap(const unsigned char* bytes, size_t size);
}  // namespace kit
