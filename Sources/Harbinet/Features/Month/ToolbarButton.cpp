// A month-toolbar button: a symbol or a short text, padded 7 by 5 points, on a rounded background
// that shows the pointer (0.1) and a press (0.2) in the foreground colour.
#include "Features/Month/ToolbarButton.h"

#include "App/UI/MonthIcons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace harbinet {

ToolbarButton::ToolbarButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Never narrower than its symbol or text: on a narrow panel the title gives way instead.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

void ToolbarButton::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        updateGeometry();
        update();
    }
}

void ToolbarButton::setForeground(const QColor& color) {
    foreground_ = color;
    update();
}

void ToolbarButton::setTextSize(double pixels) {
    textSize_ = pixels;
    updateGeometry();
    update();
}

QFont ToolbarButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(textSize_))));
    f.setWeight(QFont::Medium);
    return f;
}

QSize ToolbarButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double contentWidth =
        symbol_.isEmpty() ? metrics.horizontalAdvance(text()) : std::ceil(textSize_ * 1.25);
    const double contentHeight = std::max(metrics.height(), std::ceil(textSize_ * 1.25));
    return QSize(static_cast<int>(std::ceil(contentWidth)) + 14,
                 static_cast<int>(std::ceil(contentHeight)) + 10);
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    const double level = isDown() ? 0.2 : (hover_ && isEnabled() ? 0.1 : 0.0);
    if (level > 0) {
        QColor fill = foreground_;
        fill.setAlphaF(static_cast<float>(level));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, fill);
    }
    const QRectF content = QRectF(rect()).adjusted(7, 5, -7, -5);
    if (symbol_.isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(foreground_);
        painter.drawText(content, Qt::AlignCenter, text());
        return;
    }
    const int size = static_cast<int>(std::ceil(textSize_ * 1.25));
    const QPixmap icon = monthIcons::pixmap(symbol_, foreground_, size, devicePixelRatioF());
    const QPointF origin(content.center().x() - size / 2.0, content.center().y() - size / 2.0);
    painter.drawPixmap(origin, icon);
}

void ToolbarButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void ToolbarButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

} // namespace harbinet
