// The thin lines between the month grid's cells, laid over the cells.
#include "Features/Month/GridLines.h"

#include "Features/Month/MonthLogic.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace harbinet {

GridLines::GridLines(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void GridLines::setStyle(int columns, int rows, double leading, const QColor& color, double width,
                         double opacity) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    leading_ = leading;
    color_ = color;
    width_ = width;
    opacity_ = opacity;
    update();
}

void GridLines::paintEvent(QPaintEvent*) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : monthLogic::gridLineRects(width(), height(), columns_, rows_, leading_, width_,
                                                     devicePixelRatioF())) {
        path.addRect(r);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.fillPath(path, color_);
}

} // namespace harbinet
