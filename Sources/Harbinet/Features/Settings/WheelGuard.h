// Keeps the mouse wheel scrolling a settings page while the pointer passes over its pickers,
// spin boxes and sliders: a wheel turn changes such a control only once it has the keyboard
// focus (a click or Tab gave it), as the desktop's own settings windows behave. Otherwise
// the turn goes on to the page behind it, so scrolling never changes a setting by accident.
//
// The guard watches the application's events for the controls inside `scope`, including those
// made later (the accounts tab's panes), and ends with `scope`. GUI thread only.
#pragma once

#include <QObject>

class QWidget;

namespace harbinet {

class WheelGuard final : public QObject {
    Q_OBJECT

public:
    explicit WheelGuard(QWidget* scope);

    // A control whose value a wheel turn changes (combo box, spin box, slider; not a scroll bar)
    // that `object` is or is a part of.
    static QWidget* guardedControl(QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* scope_;
};

} // namespace harbinet
