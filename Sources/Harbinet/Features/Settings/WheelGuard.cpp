// The settings pages' wheel guard. See WheelGuard.h.
#include "Features/Settings/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace harbinet {

WheelGuard::WheelGuard(QWidget* scope) : QObject(scope), scope_(scope) {
    // Controls made from now on lose their wheel focus when they are polished (below).
    for (QWidget* child : scope->findChildren<QWidget*>()) {
        if (guardedControl(child) == child && child->focusPolicy() == Qt::WheelFocus) {
            child->setFocusPolicy(Qt::StrongFocus);
        }
    }
    qApp->installEventFilter(this);
}

QWidget* WheelGuard::guardedControl(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr; widget = widget->parentWidget()) {
        // A scroll bar is what the page scrolls with: the turns passed on arrive there.
        if (qobject_cast<QScrollBar*>(widget)) {
            return nullptr;
        }
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QAbstractSlider*>(widget)) {
            return widget;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish) {
        return false;
    }
    QWidget* control = guardedControl(watched);
    if (control == nullptr || !scope_->isAncestorOf(control)) {
        return false;
    }
    if (type == QEvent::Polish) {
        // Wheel focus would hand the control the focus at the first turn, before this guard
        // sees the turn.
        if (control == watched && control->focusPolicy() == Qt::WheelFocus) {
            control->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (control->hasFocus()) {
        return false;
    }
    // Filtered but not accepted: the application hands the turn on to the parents, up to the
    // page's scroll area.
    event->ignore();
    return true;
}

} // namespace harbinet
