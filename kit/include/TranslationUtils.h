#pragma once

class BBitmap;

class BTranslationUtils {
 public:
  // A new bitmap read from the image file (PNG, JPEG, ...), or null when it is missing or unreadable.
  static BBitmap* GetBitmapFile(const char* name);
};
