// A chip's texts, measured and shaped once per text, font and width: shaping a text costs more
// than drawing its glyphs, and a month of recurring events shows the same few names in many
// cells at one width.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace harbinet::chipName {

// `name` elided on the right to fit `width` pixels in `font`, as QFontMetricsF gives it.
// GUI thread only.
const QString& elided(const QString& name, const QFont& font, double width);

// Draws `text` in the painter's font and pen, left-aligned and centred in `box`, as
// QPainter::drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text) does. GUI thread only.
void draw(QPainter& painter, const QRectF& box, const QString& text);

} // namespace harbinet::chipName
