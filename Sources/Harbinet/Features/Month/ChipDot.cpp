// The coloured dot before a timed chip's time, drawn once per colour and display.
#include "Features/Month/ChipDot.h"

#include "App/UI/ColorDot.h"
#include "Util/BoundedCache.h"

#include <utility>

namespace harbinet::chipDot {

const QPixmap& pixmap(const QColor& color, qreal devicePixelRatio) {
    // Calendars bring a handful of colours; a flood of them only starts the cache afresh.
    static BoundedCache<std::pair<QRgb, qreal>, QPixmap> drawn(256);
    return drawn.get({color.rgba(), devicePixelRatio},
                     [&] { return colorDot(color, diameter, devicePixelRatio); });
}

} // namespace harbinet::chipDot
