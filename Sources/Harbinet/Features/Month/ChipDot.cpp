// The coloured dot before a timed chip's time, drawn once per colour and display.
#include "Features/Month/ChipDot.h"

#include <QPainter>
#include <cmath>
#include <map>
#include <utility>

namespace harbinet::chipDot {

namespace {

QPixmap draw(const QColor& color, qreal devicePixelRatio) {
    const int side = static_cast<int>(std::ceil(diameter * devicePixelRatio));
    QPixmap dot(side, side);
    dot.setDevicePixelRatio(devicePixelRatio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return dot;
}

} // namespace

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
    return drawn.emplace(key, draw(color, devicePixelRatio)).first->second;
}

} // namespace harbinet::chipDot
