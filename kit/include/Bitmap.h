#pragma once
#include "GraphicsDefs.h"
#include "Rect.h"

// A picture in memory.
class BBitmap {
 public:
  BBitmap(BRect bounds, color_space space);
  virtual ~BBitmap();
  BBitmap(const BBitmap&) = delete;
  BBitmap& operator=(const BBitmap&) = delete;

  status_t InitCheck() const;
  bool IsValid() const;
  BRect Bounds() const;
  color_space ColorSpace() const;
  void* Bits() const;
  int32 BytesPerRow() const;

  struct Data;  // the kit's side; not for the application
  Data* BitmapData() const { return fBitmapData; }

 private:
  Data* fBitmapData;
};
