// One all-day event of the day view: a rounded chip in the event's colour with white text, or for
// a holiday a faint grey one with the primary text colour.
#include "Features/Day/DayChip.h"

#include "Features/Day/DayView.h"

#include <QPainter>
#include <QPainterPath>

namespace harbinet {

DayChip::DayChip(EventInstance instance, QString label, QWidget* parent)
    : QAbstractButton(parent), instance_(std::move(instance)) {
    const QString emoji = QString::fromStdString(instance_.emoji);
    setText(emoji.isEmpty() ? label : emoji + QLatin1Char(' ') + label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DayChip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 6};
}

QSize DayChip::minimumSizeHint() const {
    return {16, sizeHint().height()};
}

void DayChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor fill;
    QColor textColor;
    if (instance_.isHoliday) {
        fill = primary;
        fill.setAlphaF(0.55 * 0.15);
        textColor = primary;
    } else {
        fill = DayView::color(instance_);
        fill.setAlphaF(0.85);
        textColor = Qt::white;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, fill);
    painter.setPen(textColor);
    const QRect area = rect().adjusted(8, 3, -8, -3);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

} // namespace harbinet
