// A filled circle in one colour on a clear square.
#include "App/UI/ColorDot.h"

#include <QPainter>
#include <cmath>

namespace harbinet {

QPixmap colorDot(const QColor& color, int diameter, qreal devicePixelRatio) {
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

} // namespace harbinet
