#pragma once
#include <QImage>

#include "Bitmap.h"

/* Holds a BBitmap's pixels in a QImage, null until one is made. */
struct BBitmap::Data {
  QImage image;
};
