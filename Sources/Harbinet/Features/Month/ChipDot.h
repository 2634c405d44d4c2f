// The coloured dot before a timed chip's time, drawn once per colour and display and blitted
// after: rasterising a small antialiased circle costs more than the rest of a chip's paint.
#pragma once

#include <QColor>
#include <QPixmap>

namespace harbinet::chipDot {

inline constexpr int diameter = 6;

// The dot `diameter` device-independent pixels wide in `color` for a display of
// `devicePixelRatio`. GUI thread only.
const QPixmap& pixmap(const QColor& color, qreal devicePixelRatio);

} // namespace harbinet::chipDot
