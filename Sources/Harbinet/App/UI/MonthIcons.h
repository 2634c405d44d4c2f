// The symbol images of the month views, by the symbol names the views use ("chevron.left",
// "lock.fill" ...). The images are the project's own SVG files in the ":/icons" resource, drawn
// black on transparent; they are tinted here, with white parts left clear so that a filled
// symbol can carry cut-outs.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace harbinet::monthIcons {

// Whether the resource holds a symbol of that name.
bool has(const QString& symbol);
// The symbol `size` device-independent pixels square in `color`, for a display of
// `devicePixelRatio`; an unknown symbol gives an empty pixmap.
QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

} // namespace harbinet::monthIcons
