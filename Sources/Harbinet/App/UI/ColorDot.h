// A filled circle in one colour on a clear square: the colour mark of a calendar, a category or
// a timed chip.
#pragma once

#include <QColor>
#include <QPixmap>

namespace harbinet {

// The dot `diameter` device-independent pixels wide for a display of `devicePixelRatio`.
QPixmap colorDot(const QColor& color, int diameter, qreal devicePixelRatio);

} // namespace harbinet
