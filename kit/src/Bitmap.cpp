/*
 * Implements a bitmap on a QImage: the constructor picks format and size, and the other methods
 * read their answers back from that image. A null image stands for failure, so no separate status
 * is kept.
 */
#include "Bitmap.h"

#include "BitmapData.h"
#include "QtConvert.h"

namespace {

QImage::Format FormatOf(color_space space) {
  switch (space) {
    case B_RGB32:
      return QImage::Format_RGB32;
    case B_RGBA32:
      return QImage::Format_ARGB32;
    default:
      return QImage::Format_Invalid;
  }
}

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space) : fBitmapData(new Data) {
  const QImage::Format format = FormatOf(space);
  const QSize size = kit::ToQRect(bounds).size();
  // An unsupported colour space or an empty size leaves the image null. A new image's pixels are
  // uninitialised until written.
  if (format != QImage::Format_Invalid && !size.isEmpty()) fBitmapData->image = QImage(size, format);
}

BBitmap::~BBitmap() { delete fBitmapData; }

status_t BBitmap::InitCheck() const { return fBitmapData->image.isNull() ? B_NO_MEMORY : B_OK; }

bool BBitmap::IsValid() const { return InitCheck() == B_OK; }

BRect BBitmap::Bounds() const {
  const QImage& image = fBitmapData->image;
  // Edges are inclusive: a width of 402 gives right = 401, and a null image gives the invalid (0,
  // 0, -1, -1).
  return BRect(0, 0, image.width() - 1, image.height() - 1);
}

color_space BBitmap::ColorSpace() const {
  switch (fBitmapData->image.format()) {
    case QImage::Format_RGB32:
      return B_RGB32;
    case QImage::Format_ARGB32:
      return B_RGBA32;
    default:
      return B_NO_COLOR_SPACE;
  }
}

// The non-const bits() detaches an image that shares its pixels, so writes do not reach other
// copies.
void* BBitmap::Bits() const { return fBitmapData->image.isNull() ? nullptr : fBitmapData->image.bits(); }

int32 BBitmap::BytesPerRow() const { return static_cast<int32>(fBitmapData->image.bytesPerLine()); }
