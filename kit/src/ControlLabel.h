#pragma once
#include <QString>

#include "QtConvert.h"

namespace kit {

// A label as a button shows it: an ampersand is an ampersand, not a keyboard shortcut.
inline QString ButtonLabel(const char* label) {
  return ToQString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace kit
