/*
 * Turns encoded image bytes, from memory or from a file, into a new BBitmap that is left to the
 * caller to delete. GetBitmapFile reads the file and passes its bytes to kit::DecodeBitmap; a
 * missing name, an unreadable file or undecodable content gives null.
 */
#include "TranslationUtils.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include "Bitmap.h"
#include "BitmapData.h"
#include "ImageDecoding.h"

namespace {

constexpr qint64 kLargestFile = 64 * 1024 * 1024;

}  // namespace

namespace kit {

BBitmap* DecodeBitmap(const unsigned char* bytes, size_t size) {
  if (!bytes || size == 0 || size > static_cast<size_t>(kLargestFile)) return nullptr;
  // Wraps the caller's bytes without copying, so they must stay alive until the read below is
  // done.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return nullptr;
  const bool alpha = image.hasAlphaChannel();
  image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  // BRect edges are inclusive: an image 16 pixels wide gets right edge 15.
  auto* bitmap =
      new BBitmap(BRect(0, 0, image.width() - 1, image.height() - 1), alpha ? B_RGBA32 : B_RGB32);
  bitmap->BitmapData()->image = std::move(image);
  return bitmap;
}

}  // namespace kit

BBitmap* BTranslationUtils::GetBitmapFile(const char* name) {
  if (!name || !*name) return nullptr;
  QFile file(QString::fromLocal8Bit(name));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) return nullptr;
  // Asking for one byte over the limit lets DecodeBitmap refuse a file that grew after the size
  // check.
  const QByteArray bytes = file.read(kLargestFile + 1);
  return kit::DecodeBitmap(reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
}
