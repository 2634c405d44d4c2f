// The coloured dot before a timed chip's time, drawn once per colour and display.
#include "Features/Month/ChipDot.h"

#include "App/UI/ColorDot.h"

#include <map>
#include <utility>

namespace harbinet::chipDot {

const QPixmap& pixmap(const QColor& color, qreal devicePixelRatio) {
    // Calendars bring a handful of colours; a flood of them only starts the cache afresh.
    constexpr std::size_t mostKept = 256;
    static std::map<std::pair<QRgb, qreal>, QPixmap> drawn;
    const auto key = std::make_pair(color.rgba(), devicePixelRatio);
    if (const auto it = drawn.find(key); it != drawn.end()) {
        return it->second;
    }
    if (drawn.size() >= mostKept) {
        drawn.clear();
    }
    return drawn.emplace(key, colorDot(color, diameter, devicePixelRatio)).first->second;
}

} // namespace harbinet::chipDot
