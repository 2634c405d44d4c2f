// A stored colour as Qt draws it.
#pragma once

#include "Util/Argb.h"

#include <QColor>

namespace harbinet {

// The colour of an 0xAARRGGBB value without its top byte: event, category and calendar colours
// are always drawn opaque, whatever alpha the source stored.
inline QColor opaqueColor(Argb argb) {
    return QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                  static_cast<int>(argb & 0xFF));
}

} // namespace harbinet
