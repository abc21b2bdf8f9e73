// Image file bytes through the kit's decoder: a bitmap or none, never a crash. Besides raw bytes, the
// input can cut and flip bytes of a real PNG or JPEG, so the decoders get past their signatures.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "ImageDecoding.h"

namespace {

QByteArray Sample(const char* format) {
  QImage image(9, 7, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 28, y * 36, 90, 100 + x * y));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

void Decode(const QByteArray& bytes) {
  delete kit::DecodeBitmap(reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QByteArray png = Sample("PNG");
  static const QByteArray jpeg = Sample("JPEG");
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0 || size == 0) {
    delete kit::DecodeBitmap(data, size);
    return 0;
  }
  QByteArray bytes = mode == 1 ? png : jpeg;
  // First byte: how much of the file is kept; then (position, mask) pairs flip bits.
  bytes.truncate(static_cast<qsizetype>(bytes.size() * (data[0] + 1) / 256));
  for (size_t i = 1; i + 1 < size && !bytes.isEmpty(); i += 2)
    bytes[static_cast<qsizetype>((data[i] * 7u + i) % bytes.size())] ^= static_cast<char>(data[i + 1]);
  Decode(bytes);
  return 0;
}
