// Link-coloured buttons; see LinkButton.h.
#include "App/UI/LinkButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

namespace harbinet {
namespace {

constexpr int kMargin = 2; // room for the focus frame around the text

} // namespace

LinkButton::LinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

QSize LinkButton::sizeHint() const {
    // Whole pixels up: the text's real advance has fractions that a rounded one can lose.
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kMargin,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kMargin};
}

void LinkButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    }
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::Link));
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QFontMetricsF metrics(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, area.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace harbinet
