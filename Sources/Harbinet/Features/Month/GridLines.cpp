// The thin lines between the month grid's cells, laid over the cells.
#include "Features/Month/GridLines.h"

#include "App/Month/MonthLogic.h"

#include <QPainter>
#include <algorithm>

namespace harbinet {

GridLines::GridLines(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void GridLines::setStyle(int columns, int rows, double leading, const QColor& color, double width,
                         double opacity) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // The lines lie over the whole grid: repainting them repaints every cell below.
    if (columns == columns_ && rows == rows_ && leading == leading_ && color == color_ && width == width_ &&
        opacity == opacity_) {
        return;
    }
    columns_ = columns;
    rows_ = rows;
    leading_ = leading;
    color_ = color;
    width_ = width;
    opacity_ = opacity;
    update();
}

void GridLines::paintEvent(QPaintEvent*) {
    // Every edge is on a device pixel, so plain rectangle fills give the antialiased pixels.
    constexpr int maxRows = 64;
    const double scale = devicePixelRatioF();
    QPainter painter(this);
    painter.setOpacity(opacity_);
    for (const QRectF& piece : monthLogic::gridLinePieces(
             monthLogic::gridLineRects(width(), height(), columns_, rows_, leading_, width_, scale), scale,
             maxRows)) {
        painter.fillRect(piece, color_);
    }
}

} // namespace harbinet
