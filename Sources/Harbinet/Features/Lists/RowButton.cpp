// A list row that is itself a button in the plain style: no border and no background, only a faint
// highlight under the pointer.
#include "Features/Lists/RowButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

namespace harbinet {

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(8, 6, 8, 6);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void RowButton::paintEvent(QPaintEvent*) {
    const bool focused = hasFocus();
    if (!hovered_ && !isDown() && !focused) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = palette().color(QPalette::Highlight);
    QColor fill = highlight;
    fill.setAlphaF(isDown() ? 0.25F : 0.12F);
    painter.setPen(focused ? QPen(highlight, 2) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
}

void RowButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        animateClick();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusNextPrevChild(event->key() == Qt::Key_Down);
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void RowButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // A row reached from the keyboard below the visible part of its list scrolls into view.
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(this);
            break;
        }
    }
    update();
}

void RowButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

void RowButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace harbinet
